import { useCallback, useEffect, useRef } from 'react';

// Object URLs made for results, revoked when replaced or when the page goes.
export function useObjectUrls() {
  const urls = useRef<string[]>([]);
  const revokeAll = useCallback(() => {
    for (const url of urls.current) URL.revokeObjectURL(url);
    urls.current = [];
  }, []);
  const keep = useCallback((url: string) => {
    urls.current.push(url);
    return url;
  }, []);
  useEffect(() => revokeAll, [revokeAll]);
  return { keep, revokeAll };
}
