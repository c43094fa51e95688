import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toasts } from '../testing/toastRecorder';
import { ParentConsentNotice } from './ParentConsentNotice';
import { classConsentLink, studentConsentLink } from './parentConsentNotice';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
vi.mock('./qrImage', () => ({ qrDataUrl: async (text: string) => `qr:${text}` }));

const kSite = 'https://www.kestrowan.app/parent/consent';
const students = [
  { id: 's1', number: 1, name: '김하나', grade: 3, class_num: 2, parent_consent_code: '123456' },
  { id: 's2', number: 2, name: '이 둘', grade: 3, class_num: 2, parent_consent_code: 'AB12C' },
  { id: 's3', number: 3, name: 'Sam Lee', grade: 3, class_num: 2 },
];

function renderNotice(onClose = vi.fn()) {
  render(<ParentConsentNotice schoolCode="demo_school" grade={3} classNum={2} students={students} onClose={onClose} />);
  return onClose;
}

let clipboard: string[];
beforeEach(() => {
  toasts.length = 0;
  clipboard = [];
  vi.stubGlobal('navigator', { clipboard: { writeText: async (text: string) => void clipboard.push(text) } });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('consent links', () => {
  it.each([
    ['a plain school code', 'demo_school', students[0], `${kSite}?school=demo_school&grade=3&class=2&number=1&name=%EA%B9%80%ED%95%98%EB%82%98`],
    ['a name with a blank', 'S1', students[1], `${kSite}?school=S1&grade=3&class=2&number=2&name=%EC%9D%B4%20%EB%91%98`],
    ['a code that would add a parameter', 'a&grade=9', students[2], `${kSite}?school=a%26grade%3D9&grade=3&class=2&number=3&name=Sam%20Lee`],
  ])('links a student with %s', (_what, school, student, expected) => {
    expect(studentConsentLink(school, student)).toBe(expected);
  });

  it('links the class', () => {
    expect(classConsentLink('personal_user_ab12', 5, 11)).toBe(`${kSite}?school=personal_user_ab12&grade=5&class=11`);
  });
});

describe('parent-consent notice', () => {
  it('shows one card per student with its code text and its own QR code', async () => {
    renderNotice();
    const cards = screen.getAllByRole('listitem');
    expect(cards).toHaveLength(3);
    const expected = [
      ['1번 김하나', '123-456', students[0]],
      ['2번 이 둘', 'AB12C', students[1]],
      ['3번 Sam Lee', '—', students[2]],
    ] as const;
    for (const [i, [title, code, student]] of expected.entries()) {
      const card = within(cards[i]);
      card.getByText(title);
      expect(cards[i].querySelector('code')?.textContent).toBe(code);
      const qr = (await card.findByAltText('학생용 QR')) as HTMLImageElement;
      expect(qr.getAttribute('src')).toBe(`qr:${studentConsentLink('demo_school', student)}`);
    }
    const classQr = (await screen.findByAltText('동의 QR코드')) as HTMLImageElement;
    expect(classQr.getAttribute('src')).toBe(`qr:${kSite}?school=demo_school&grade=3&class=2`);
  });

  it('copies the letter with the class link and without any child’s code', async () => {
    renderNotice();
    fireEvent.click(screen.getByRole('button', { name: '알리미용 텍스트 복사' }));
    await waitFor(() => expect(clipboard).toHaveLength(1));
    expect(clipboard[0]).toBe(
      [
        '[케스트로완] 만 14세 미만 개인정보동의 학부모 안내장',
        '',
        '학부모님 안녕하십니까? 본교에서는 자녀의 학습 성취도 분석 및 성장 포트폴리오를 제공하기 위해 케스트로완 서비스를 도입하여 교육 목적으로 이용하고자 합니다.',
        '아래 주소(또는 안내장 QR)에 접속하신 뒤, 자녀의 6자리 동의 인증코드를 입력하시면 회원가입 없이 온라인으로 개인정보동의를 제출하실 수 있습니다.',
        `▶ 온라인 동의 주소: ${kSite}?school=demo_school&grade=3&class=2`,
      ].join('\n'),
    );
    for (const secret of ['123456', '123-456', 'AB12C', '인증코드 ──']) expect(clipboard[0]).not.toContain(secret);
    expect(toasts).toEqual([['success', '안내장 문구가 복사되었습니다. 학생별 인증코드는 개별 카드로 나누어 주세요.']]);
  });

  it('says so when the clipboard refuses', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: async () => Promise.reject(new Error('denied')) } });
    renderNotice();
    fireEvent.click(screen.getByRole('button', { name: '알리미용 텍스트 복사' }));
    await waitFor(() => expect(toasts).toEqual([['error', '클립보드에 복사하지 못했습니다.']]));
  });

  it('prints through the window and closes from its button, a click beside it and Escape', () => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    const onClose = renderNotice();
    fireEvent.click(screen.getByRole('button', { name: '🖨️ 인쇄 (A4)' }));
    expect(print).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
