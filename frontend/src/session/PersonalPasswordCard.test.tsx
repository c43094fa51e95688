import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { backend, calls, resetBackend } from '../testing/recordingBackend';
import { kPasswordTooLong } from './passwordLength';
import { PersonalPasswordCard, passwordChangeWarning } from './PersonalPasswordCard';

beforeEach(() => resetBackend());
afterEach(() => cleanup());

describe('local password card', () => {
  it.each<[string, string, string | null]>([
    ['eight Hangul syllables', '가나다라마바사아', null],
    ['24 Hangul syllables, 72 bytes', '가'.repeat(24), null],
    ['25 Hangul syllables, 75 bytes', '가'.repeat(25), kPasswordTooLong],
    ['73 Latin letters', 'a'.repeat(73), kPasswordTooLong],
  ])('%s', (_what, next, warning) => {
    expect(passwordChangeWarning('current-pw', next, next)).toBe(warning);
  });

  it('says why a password too long cannot be saved and sends nothing', () => {
    backend({ ChangePersonalLocalPassword: undefined });
    render(<PersonalPasswordCard />);
    fireEvent.change(screen.getByLabelText('현재 비밀번호'), { target: { value: 'current-pw' } });
    fireEvent.change(screen.getByLabelText('새 비밀번호 (8자 이상)'), { target: { value: '가'.repeat(25) } });
    fireEvent.change(screen.getByLabelText('새 비밀번호 확인'), { target: { value: '가'.repeat(25) } });
    screen.getByText(kPasswordTooLong);
    expect((screen.getByRole('button', { name: '비밀번호 변경' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(screen.getByRole('button', { name: '비밀번호 변경' }));
    expect(calls).toEqual([]);
  });
});
