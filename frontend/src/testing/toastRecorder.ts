// For tests: a stand-in for sonner's toast that records [kind, text] pairs.
//   vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
export const toasts: Array<[string, string]> = [];

const record = (kind: string) => (text: string) => {
  toasts.push([kind, text]);
};

export const sonnerModule = {
  toast: { success: record('success'), error: record('error'), warning: record('warning'), info: record('info') },
};
