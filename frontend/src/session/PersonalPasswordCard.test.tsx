import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { backend, calls, resetBackend } from '../testing/recordingBackend';
import { PersonalPasswordCard, passwordChangeWarning } from './PersonalPasswordCard';

beforeEach(() => resetBackend());
afterEach(() => cleanup());

describe('local password card', () => {
  it.each<[string, string, string | null]>([
    ['eight Hangul syllables', '가나다라마바사아', null],
    ['24 Hangul syllables, 72 bytes', '가'.repeat(24), null],
    ['25 Hangul syllables, 75 bytes', '가'.repeat(25), null],
    ['200 Latin letters', 'a'.repeat(200), null],
  ])('%s', (_what, next, warning) => {
    expect(passwordChangeWarning('current-pw', next, next)).toBe(warning);
  });

  it('sends a password longer than 72 bytes whole', async () => {
    backend({ ChangePersonalLocalPassword: undefined });
    render(<PersonalPasswordCard />);
    const long = '가'.repeat(24) + 'a';
    fireEvent.change(screen.getByLabelText('현재 비밀번호'), { target: { value: 'current-pw' } });
    fireEvent.change(screen.getByLabelText('새 비밀번호 (8자 이상)'), { target: { value: long } });
    fireEvent.change(screen.getByLabelText('새 비밀번호 확인'), { target: { value: long } });
    expect((screen.getByRole('button', { name: '비밀번호 변경' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.submit(screen.getByRole('button', { name: '비밀번호 변경' }));
    await waitFor(() => expect(calls).toEqual([['ChangePersonalLocalPassword', 'current-pw', long]]));
  });
});
