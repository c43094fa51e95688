// Markdown from models, documents and wiki pages. Its links never take the program's window away:
// a web address opens outside the program, anything else (an unsafe address react-markdown
// emptied, a relative one, javascript:) is shown as plain text. Its images load from nowhere
// outside: only data: and blob: pictures and the program's own picture files are shown; any
// other shows its alt text, so a picture address cannot tell a site who reads the page, or when,
// nor hold one of the page's few connections to the program on its endless event stream.
import type { AnchorHTMLAttributes, ImgHTMLAttributes, MouseEvent, ReactNode } from 'react';
import Markdown, { defaultUrlTransform, type UrlTransform } from 'react-markdown';
import { App } from '../bridge';

export function outsideAddress(href: string | undefined): string | null {
  if (!href) return null;
  try {
    const url = new URL(href);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

// The system's browser where the program offers it, else a new browser tab.
export function openOutside(address: string) {
  const open = App.OpenExternalURL;
  if (typeof open === 'function') {
    Promise.resolve(open(address)).catch(() => {});
    return;
  }
  window.open(address, '_blank', 'noopener,noreferrer');
}

type LinkProps = AnchorHTMLAttributes<HTMLAnchorElement> & { children?: ReactNode; node?: unknown };

export function SafeLink({ href, children, title }: LinkProps) {
  const address = outsideAddress(href);
  if (!address) return <span className="md-link-text">{children}</span>;
  const click = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    openOutside(address);
  };
  return (
    <a className="ui-link" href={address} title={title} target="_blank" rel="noopener noreferrer" onClick={click}>
      {children}
    </a>
  );
}

// The endings the program serves its own files with a picture type.
const kOwnPictureFile = /^\/[A-Za-z0-9._/-]*\.(svg|png|jpg|ico)$/;

// The address a picture may load from, or null when it would reach outside the program's
// picture files (the bridge's own paths, calls and relays included).
export function ownImageAddress(src: string | undefined): string | null {
  if (!src) return null;
  try {
    const url = new URL(src, window.location.href);
    if (url.protocol === 'data:') return /^data:image\//i.test(src) ? src : null;
    if (url.protocol === 'blob:') return src;
    if (url.origin !== window.location.origin) return null;
    const path = url.pathname;
    if (path.startsWith('/bridge/') || path.includes('..') || !kOwnPictureFile.test(path)) return null;
    return url.origin + path;
  } catch {
    return null;
  }
}

type ImageProps = ImgHTMLAttributes<HTMLImageElement> & { node?: unknown };

export function SafeImage({ src, alt, title }: ImageProps) {
  const address = ownImageAddress(typeof src === 'string' ? src : undefined);
  if (!address) return <span className="md-image-alt">{alt}</span>;
  return <img className="md-image" src={address} alt={alt ?? ''} title={title} />;
}

// react-markdown empties data: addresses; a picture's own data stays (an image runs no script).
const keepPictureData: UrlTransform = (url, key, node) =>
  key === 'src' && node.tagName === 'img' && /^data:image\//i.test(url) ? url : defaultUrlTransform(url);

const kComponents = { a: SafeLink, img: SafeImage };

export function MarkdownView({ children }: { children: string }) {
  return (
    <Markdown components={kComponents} urlTransform={keepPictureData}>
      {children}
    </Markdown>
  );
}
