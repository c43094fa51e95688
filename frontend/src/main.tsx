// The shared stylesheets come first, so that a page's own rules refine them.
import './ui/tokens.css';
import './ui/controls.css';
import './ui/dialog.css';
import './ui/parts.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { connectEvents, initBridge } from './bridge';
import { installLoopbackRewrite, startBaseMirror } from './session/api';
import { Root } from './shell/Root';
import './shell/fonts';
import './shell/styles.css';

async function start() {
  installLoopbackRewrite();
  try {
    await initBridge();
  } catch (err) {
    console.error('bridge unavailable', err);
  }
  await connectEvents();
  await startBaseMirror();
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}

void start();
