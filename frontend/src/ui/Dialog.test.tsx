import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Dialog } from './Dialog';
import { useModalLayer } from './modalLayer';

afterEach(cleanup);

// A page with an opener and a dialog whose field takes the focus the moment it appears.
function Page() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        할 일 추가
      </button>
      {open && (
        <Dialog title="새 할 일" onClose={() => setOpen(false)}>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              setOpen(false);
            }}
          >
            <input aria-label="제목" autoFocus />
            <button type="button" onClick={() => setOpen(false)}>
              취소
            </button>
            <button type="submit">저장</button>
          </form>
        </Dialog>
      )}
    </>
  );
}

function openDialog() {
  const opener = screen.getByRole('button', { name: '할 일 추가' });
  opener.focus();
  fireEvent.click(opener);
  expect(document.activeElement).toBe(screen.getByLabelText('제목'));
  return opener;
}

describe('the shared dialog', () => {
  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['취소', () => fireEvent.click(screen.getByRole('button', { name: '취소' }))],
    ['a saved form', () => fireEvent.submit(screen.getByLabelText('제목').closest('form')!)],
    ['the close mark', () => fireEvent.click(screen.getByRole('button', { name: '닫기' }))],
  ])('gives the focus back to the opener after %s, though a field took it first', (_, close) => {
    render(<Page />);
    const opener = openDialog();
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('is a named modal that keeps Tab inside', () => {
    render(<Page />);
    openDialog();
    const dialog = screen.getByRole('dialog', { name: '새 할 일' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const save = screen.getByRole('button', { name: '저장' });
    save.focus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '닫기' }));
    fireEvent.keyDown(document, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(save);
  });
});

// Where the focus goes when no opener can take it back: the page's main heading, so the next Tab
// goes on inside the page.
describe('the shared dialog without an opener to go back to', () => {
  function Frame({ byItself, dropOpener }: { byItself: boolean; dropOpener: boolean }) {
    const [open, setOpen] = useState(byItself);
    return (
      <>
        <nav>
          <button type="button">메뉴</button>
        </nav>
        <main>
          <h1>설정</h1>
          {!(dropOpener && open) && (
            <button type="button" onClick={() => setOpen(true)}>
              공지사항 다시 보기
            </button>
          )}
          <input aria-label="검색" />
        </main>
        {open && (
          <Dialog title="공지사항" onClose={() => setOpen(false)} openedByItself={byItself}>
            <button type="button" onClick={() => setOpen(false)}>
              확인
            </button>
          </Dialog>
        )}
      </>
    );
  }

  it.each([
    ['opened by the program while a field had the focus', true, false],
    ['whose opener went away meanwhile', false, true],
  ])('focuses the page heading once closed, %s', (_, byItself, dropOpener) => {
    render(<Frame byItself={byItself} dropOpener={dropOpener} />);
    if (!byItself) {
      const opener = screen.getByRole('button', { name: '공지사항 다시 보기' });
      opener.focus();
      fireEvent.click(opener);
    } else {
      screen.getByLabelText('검색').focus();
    }
    // Escape works wherever the focus is, the page behind included.
    screen.getByRole('button', { name: '메뉴' }).focus();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: '설정' }));
  });
});

describe('the shared dialog over the whole window', () => {
  function OverWindow({ onClose }: { onClose(): void }) {
    return (
      <div data-testid="page">
        <button type="button">목록</button>
        <Dialog title="서명 등록" onClose={onClose} overWindow closeOnBackdrop closeLabel="창 닫기" backdropClassName="page-backdrop">
          <button type="button">등록</button>
        </Dialog>
      </div>
    );
  }

  it('stands outside the page, leaves the page inert until it goes, and takes its own close label', () => {
    const { unmount } = render(<OverWindow onClose={() => {}} />);
    const dialog = screen.getByRole('dialog', { name: '서명 등록' });
    const page = screen.getByTestId('page');
    expect(page.contains(dialog)).toBe(false);
    expect(page.closest('[inert]')).not.toBeNull();
    within(dialog).getByRole('button', { name: '창 닫기' });
    unmount();
    expect(document.querySelector('[inert]')).toBeNull();
  });

  it('closes on a press beside the card, not on one inside it', () => {
    const onClose = vi.fn();
    render(<OverWindow onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole('button', { name: '등록' }));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.page-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  // A status list whose row opens a viewer in its place, as the signed documents' status does.
  function StatusThenViewer() {
    const [shown, setShown] = useState<'none' | 'status' | 'viewer'>('none');
    return (
      <>
        <button type="button" onClick={() => setShown('status')}>
          진행현황 보기
        </button>
        {shown === 'status' && (
          <Dialog title="전송 및 서명 현황" onClose={() => setShown('none')}>
            <button type="button" onClick={() => setShown('viewer')}>
              결과 확인
            </button>
          </Dialog>
        )}
        {shown === 'viewer' && (
          <Dialog title="결과" onClose={() => setShown('none')} closeMark={null}>
            <button type="button">출력하기</button>
            <button type="button" onClick={() => setShown('none')}>
              닫기
            </button>
          </Dialog>
        )}
      </>
    );
  }

  it('starts on its first control when it has no field, and a dialog that takes its place gives the focus back to the first opener', () => {
    render(<StatusThenViewer />);
    const opener = screen.getByRole('button', { name: '진행현황 보기' });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '닫기' }));
    const row = screen.getByRole('button', { name: '결과 확인' });
    row.focus();
    fireEvent.click(row);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '출력하기' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  // A task whose busy layer holds the window until its result shows in a dialog, as the
  // auto-fill's whole-form writing does.
  function BusyThenDone() {
    const [step, setStep] = useState<'idle' | 'busy' | 'done'>('idle');
    return (
      <>
        <button type="button" disabled={step === 'busy'} onClick={() => setStep('busy')}>
          문서 전체 자동 완성
        </button>
        {step === 'busy' && <BusyLayer onDone={() => setStep('done')} />}
        {step === 'done' && (
          <Dialog title="전체 양식 작성 완료!" onClose={() => setStep('idle')} overWindow>
            <button type="button" onClick={() => setStep('idle')}>
              조금 더 수정하기
            </button>
          </Dialog>
        )}
      </>
    );
  }

  function BusyLayer({ onDone }: { onDone(): void }) {
    const layer = useRef<HTMLDivElement>(null);
    useModalLayer(layer);
    return (
      <div ref={layer} role="alertdialog" aria-busy="true">
        <button type="button" tabIndex={-1} onClick={onDone}>
          끝
        </button>
      </div>
    );
  }

  it('gives the focus back to the opener when a busy layer held the window while it opened', () => {
    render(<BusyThenDone />);
    const opener = screen.getByRole('button', { name: '문서 전체 자동 완성' });
    opener.focus();
    fireEvent.click(opener);
    // The browser takes the focus from a control that turns disabled and inert.
    opener.blur();
    fireEvent.click(screen.getByRole('button', { name: '끝' }));
    expect(screen.getByRole('dialog', { name: '전체 양식 작성 완료!' }).contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  // A page whose busy layer over the window is up when the program opens a dialog of its own (the
  // quota notice arriving during the whole-form writing); either may go first.
  function BusyThenNotice({ notice, busy }: { notice: boolean; busy: boolean }) {
    const [open, setOpen] = useState(true);
    return (
      <main>
        <h2>HWP 서식 자동 작성기</h2>
        <button type="button">문서 전체 자동 완성</button>
        {busy && <PortalBusyLayer />}
        {notice && open && (
          <Dialog title="일일 할당량/예산 초과" onClose={() => setOpen(false)} closeMark={null} overWindow openedByItself>
            <button type="button">작업 중단</button>
            <button type="button" data-autofocus onClick={() => setOpen(false)}>
              닫기
            </button>
          </Dialog>
        )}
      </main>
    );
  }

  function PortalBusyLayer() {
    const layer = useRef<HTMLDivElement>(null);
    useModalLayer(layer);
    return createPortal(
      <div ref={layer} role="alertdialog" aria-label="작성 중" tabIndex={-1} />,
      document.body,
    );
  }

  it.each([
    ['the busy layer goes first', true],
    ['the notice is closed first', false],
  ])('a dialog the program opens over a busy layer holds the focus and the window: %s', (_, busyFirst) => {
    const { rerender } = render(<BusyThenNotice notice={false} busy={false} />);
    const opener = screen.getByRole('button', { name: '문서 전체 자동 완성' });
    opener.focus();
    rerender(<BusyThenNotice notice={false} busy />);
    const busy = screen.getByRole('alertdialog', { name: '작성 중' });
    expect(document.activeElement).toBe(busy);
    expect(opener.closest('[inert]')).not.toBeNull();

    rerender(<BusyThenNotice notice busy />);
    const close = screen.getByRole('button', { name: '닫기' });
    expect(document.activeElement).toBe(close);
    // Only the newest layer is live: the busy layer beneath and the page are inert, the notice not.
    expect(close.closest('[inert]')).toBeNull();
    expect(busy.closest('[inert]')).not.toBeNull();
    expect(opener.closest('[inert]')).not.toBeNull();

    if (busyFirst) {
      rerender(<BusyThenNotice notice busy={false} />);
      expect(document.activeElement).toBe(close);
      expect(opener.closest('[inert]')).not.toBeNull();
      fireEvent.click(close);
      expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'HWP 서식 자동 작성기' }));
    } else {
      fireEvent.keyDown(document, { key: 'Escape' });
      expect(screen.queryByRole('dialog')).toBeNull();
      // The busy layer still holds the window: the focus goes to it, not behind it.
      expect(document.activeElement).toBe(busy);
      expect(opener.closest('[inert]')).not.toBeNull();
      rerender(<BusyThenNotice notice busy={false} />);
      expect(document.activeElement).toBe(opener);
    }
    expect(document.querySelector('[inert]')).toBeNull();
  });

  it('a dialog of the page that closes under a newer one leaves the focus in the newer one', () => {
    function TwoDialogs({ first, second }: { first: boolean; second: boolean }) {
      return (
        <>
          <button type="button">열기</button>
          {first && (
            <Dialog title="첫 대화상자" onClose={() => {}} closeMark={null}>
              <button type="button">첫째</button>
            </Dialog>
          )}
          {second && (
            <Dialog title="새 대화상자" onClose={() => {}} closeMark={null} overWindow openedByItself>
              <button type="button">둘째</button>
            </Dialog>
          )}
        </>
      );
    }
    const { rerender } = render(<TwoDialogs first={false} second={false} />);
    screen.getByRole('button', { name: '열기' }).focus();
    rerender(<TwoDialogs first second={false} />);
    rerender(<TwoDialogs first second />);
    const second = screen.getByRole('button', { name: '둘째' });
    expect(document.activeElement).toBe(second);
    rerender(<TwoDialogs first={false} second />);
    expect(document.activeElement).toBe(second);
  });
});
