import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Dialog } from './Dialog';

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
    expect(within(dialog).getByRole('button', { name: '창 닫기' })).toBeTruthy();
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
});
