import { useCallback, useEffect, useRef } from 'react';
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { useBackendEvent, useWindowEvent } from '../ui/useBackendEvent';
import type { AppMode } from '../ui/user';
import { isNewerVersion } from './versionCompare';
import { applyUpdate, checkForUpdateWithDelay, getAppVersion } from './calls';

const kServerCheckDelayMs = 5000;

function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

// The downloaded update's notice and, in school mode, the check against the school server's version.
export function UpdateNotices({ mode }: { mode: AppMode | null | undefined }) {
  const found = useRef(false);
  const modeRef = useRef(mode);
  modeRef.current = mode;

  useBackendEvent('update:ready', (payload: { version?: unknown } | null) => {
    const version = typeof payload?.version === 'string' ? payload.version : '';
    toast.success(`새 버전 ${version} 다운로드가 완료되었습니다.`, {
      duration: Infinity,
      action: {
        label: '지금 설치 및 재시작',
        onClick: () => {
          toast.info('설치 프로그램을 실행하는 중입니다. 앱이 종료됩니다...');
          applyUpdate().catch((err: unknown) => toast.error(`설치 실행 실패: ${errorText(err)}`));
        },
      },
    });
  });

  const checkServerVersion = useCallback(async () => {
    if (modeRef.current !== 'school' || found.current) return;
    try {
      const [local, response] = await Promise.all([getAppVersion(), apiFetch('/api/versions')]);
      if (!response.ok) return;
      const body = (await response.json()) as { orvalen?: { version?: unknown } } | null;
      const server = body?.orvalen?.version;
      if (typeof local !== 'string' || !local || typeof server !== 'string' || !server) return;
      if (found.current || !isNewerVersion(server, local)) return;
      found.current = true;
      toast.warning(`새 버전 ${server} 으로 업데이트가 필요합니다.`, {
        id: 'server-update-toast',
        duration: Infinity,
        closeButton: true,
        description: '서버와 버전이 다를 경우 기능이 제한될 수 있습니다.',
      });
      await checkForUpdateWithDelay(true);
    } catch {
      console.error('[VersionCheck] Failed to check server version');
    }
  }, []);

  useEffect(() => {
    if (mode !== 'school') return;
    const timer = window.setTimeout(() => void checkServerVersion(), kServerCheckDelayMs);
    return () => window.clearTimeout(timer);
  }, [mode, checkServerVersion]);

  useWindowEvent('server-online', () => void checkServerVersion());

  return null;
}
