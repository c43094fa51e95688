/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_SYNC_BASE?: string;
  readonly VITE_ADMIN_WEB_BASE?: string;
  readonly VITE_STUDENT_WEB_BASE?: string;
  readonly VITE_LUMET_BASE?: string;
  readonly VITE_STUDENT_RESET_PIN?: string;
  readonly VITE_CONSENT_SITE_BASE?: string;
  readonly VITE_STUDENT_INITIAL_PIN?: string;
}

interface Window {
  // Set by the dashboard while it streams an answer.
  isAIGenerating?: boolean;
}
