import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { connectEvents, initBridge } from './bridge';
import { Root } from './shell/Root';

async function start() {
  try {
    await initBridge();
  } catch (err) {
    console.error('bridge unavailable', err);
  }
  await connectEvents();
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}

void start();
