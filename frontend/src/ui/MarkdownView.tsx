// Markdown from models, documents and wiki pages. Its links never take the program's window away:
// a web address opens outside the program, anything else (an unsafe address react-markdown
// emptied, a relative one, javascript:) is shown as plain text.
import type { AnchorHTMLAttributes, MouseEvent, ReactNode } from 'react';
import Markdown from 'react-markdown';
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

const kComponents = { a: SafeLink };

export function MarkdownView({ children }: { children: string }) {
  return <Markdown components={kComponents}>{children}</Markdown>;
}
