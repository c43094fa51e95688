import { App } from '../bridge';

// Asks the desktop shell to keep the window above others; quietly does nothing where it cannot.
export function setWindowAlwaysOnTop(onTop: boolean): void {
  const op = App.WindowSetAlwaysOnTop;
  if (typeof op !== 'function') return;
  try {
    Promise.resolve(op(onTop)).catch(() => {});
  } catch {
    // A shell that throws instead of rejecting is as good as one without the call.
  }
}
