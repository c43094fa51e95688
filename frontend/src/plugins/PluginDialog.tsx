import type { ReactNode } from 'react';
import { Dialog, join } from '../ui/Dialog';

export interface PluginDialogProps {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  className?: string;
  // A dialog opened over another one.
  above?: boolean;
}

// The plug-in pages' modal card.
export function PluginDialog({ title, onClose, children, className, above }: PluginDialogProps) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      className={join('plugin-dialog', className)}
      backdropClassName={join('plugin-backdrop', above && 'ui-backdrop-top')}
      headClassName="plugin-dialog-head"
      closeClassName="plugin-dialog-close"
    >
      {children}
    </Dialog>
  );
}
