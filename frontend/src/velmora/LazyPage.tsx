// One page reference in, one image out: cache references are fetched from the converted-page
// cache, one call per shown page; a missing entry shows a plain grey box.
import { useEffect, useState } from 'react';
import { offers } from '../bridge';
import { getConvertedPage } from './calls';
import type { PageRef } from './draftTypes';
import { directImageUrl, parseCacheRef, webpDataUrl } from './pageRefs';

interface Props {
  pageRef: PageRef | null | undefined;
  alt?: string;
}

export function LazyPage({ pageRef, alt = '' }: Props) {
  const direct = pageRef ? directImageUrl(pageRef) : null;
  const [fetched, setFetched] = useState<{ ref: string; url: string | null } | null>(null);

  useEffect(() => {
    if (!pageRef) return;
    const cached = parseCacheRef(pageRef);
    if (!cached) return;
    let live = true;
    Promise.resolve(offers('GetConvertedPage') ? getConvertedPage(cached.sessionId, cached.index) : undefined)
      .then((answer) => {
        if (!live) return;
        if (answer?.success && answer.base64) {
          setFetched({ ref: pageRef, url: webpDataUrl(answer.base64) });
        } else {
          console.warn('[LazyPage] page not in cache:', pageRef, answer?.error ?? '');
          setFetched({ ref: pageRef, url: null });
        }
      })
      .catch((err) => {
        console.warn('[LazyPage] page fetch failed:', pageRef, err);
        if (live) setFetched({ ref: pageRef, url: null });
      });
    return () => {
      live = false;
    };
  }, [pageRef]);

  const url = direct ?? (fetched && fetched.ref === pageRef ? fetched.url : null);
  if (!url) return <div className="velmora-lazy-page velmora-lazy-empty" aria-hidden={alt ? undefined : true} aria-label={alt || undefined} />;
  return <img className="velmora-lazy-page" src={url} alt={alt} draggable={false} />;
}
