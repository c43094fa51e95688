import { describe, expect, it } from 'vitest';
import { kMaxPhotoBytes, photoWarning, scaledSize } from './profilePhoto';

describe('profile photo', () => {
  it.each([
    ['a PNG', 'image/png', 1000, null],
    ['exactly 5 MiB', 'image/jpeg', kMaxPhotoBytes, null],
    ['6 MB', 'image/jpeg', 6 * 1024 * 1024, '이미지 크기는 5MB 이하 여야 합니다.'],
    ['a PDF', 'application/pdf', 10, '이미지 파일만 업로드할 수 있습니다.'],
    ['no type, too large', '', kMaxPhotoBytes + 1, '이미지 파일만 업로드할 수 있습니다.'],
  ])('%s', (_what, type, size, warning) => {
    expect(photoWarning({ type, size })).toBe(warning);
  });

  it.each([
    [800, 400, 400, 200],
    [300, 1200, 100, 400],
    [400, 400, 400, 400],
    [120, 80, 120, 80],
  ])('%i x %i is drawn %i x %i', (w, h, sw, sh) => {
    expect(scaledSize(w, h)).toEqual({ width: sw, height: sh });
  });
});
