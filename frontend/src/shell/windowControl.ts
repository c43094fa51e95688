import { callApp, offers } from '../session/backend';

// Asks the desktop shell to keep the window above others; quietly does nothing where it cannot.
export function setWindowAlwaysOnTop(onTop: boolean): void {
  if (!offers('WindowSetAlwaysOnTop')) return;
  callApp('WindowSetAlwaysOnTop', onTop).catch(() => {});
}
