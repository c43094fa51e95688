// Markdown from models, documents and wiki pages. Its links never take the program's window away:
// a web address opens outside the program, anything else (an unsafe address react-markdown
// emptied, a relative one, javascript:) is shown as plain text. Its images load from nowhere
// outside: only the program's own origin, data: and blob: pictures are shown; any other shows
// its alt text, so a picture address cannot tell a site who reads the page, or when.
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

// The address a picture may load from, or null when it would reach outside the program.
export function ownImageAddress(src: string | undefined): string | null {
  if (!src) return null;
  try {
    const url = new URL(src, window.location.href);
    if (url.protocol === 'data:' || url.protocol === 'blob:') return src;
    return url.origin === window.location.origin ? url.href : null;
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
