// A dialog of the velmora page over the whole window: the rest is inert, Tab stays inside,
// Escape and a click outside close it.
import type { ReactNode } from 'react';
import { Dialog, join } from '../ui/Dialog';

interface Props {
  title: string;
  onClose(): void;
  children: ReactNode;
  wide?: boolean;
}

export function VelmoraModal({ title, onClose, children, wide = false }: Props) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      overWindow
      closeOnBackdrop
      closeLabel="창 닫기"
      className={join('velmora-modal', wide && 'velmora-modal-wide')}
      backdropClassName="velmora-modal-backdrop"
    >
      {children}
    </Dialog>
  );
}
