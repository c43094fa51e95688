import type { ReactNode } from 'react';
import { Dialog, join } from '../ui/Dialog';

export interface KnowledgeDialogProps {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  wide?: boolean;
}

// The knowledge and links pages' modal card.
export function KnowledgeDialog({ title, onClose, children, wide }: KnowledgeDialogProps) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      className={join('knowledge-dialog', wide && 'knowledge-dialog-wide')}
      backdropClassName="knowledge-backdrop"
      headClassName="knowledge-dialog-head"
      closeClassName="knowledge-dialog-close"
    >
      {children}
    </Dialog>
  );
}
