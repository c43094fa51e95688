import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { MarkdownView } from './MarkdownView';

beforeEach(() => resetBackend());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('links in rendered Markdown', () => {
  it('opens a web address outside the program and leaves the page where it is', () => {
    backend({ OpenExternalURL: null });
    render(<MarkdownView>{'자세한 내용은 [안내](https://example.org/안내?a=1&b=2)를 보세요.'}</MarkdownView>);
    const link = screen.getByRole('link', { name: '안내' });
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(argsOf('OpenExternalURL')).toEqual([['https://example.org/%EC%95%88%EB%82%B4?a=1&b=2']]);
  });

  it('falls back to a new browser tab where the program offers no opener', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<MarkdownView>{'[학교](http://school.example/)'}</MarkdownView>);
    fireEvent.click(screen.getByRole('link', { name: '학교' }));
    expect(open).toHaveBeenCalledWith('http://school.example/', '_blank', 'noopener,noreferrer');
  });

  it.each([
    ['javascript:alert(1)', '[누르기](javascript:alert(1))'],
    ['a relative address', '[상대](/bridge/call/Logout)'],
    ['a fragment', '[위로](#dashboard)'],
    ['a file address', '[파일](file:///etc/passwd)'],
    ['an empty address', '[빈칸]()'],
  ])('shows %s as plain text', (_name, markdown) => {
    backend({ OpenExternalURL: null });
    const { container } = render(<MarkdownView>{markdown}</MarkdownView>);
    expect(container.querySelector('a')).toBeNull();
    expect(container.textContent).toMatch(/누르기|상대|위로|파일|빈칸/);
  });
});

describe('pictures in rendered Markdown', () => {
  const pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

  it.each([
    ['a public site', '![그림](https://img.example.org/pixel.png?who=teacher)'],
    ['a site without a scheme', '![그림](//img.example.org/pixel.png)'],
    ['another port of this computer', '![그림](http://127.0.0.1:9/pixel.png)'],
    ['a file', '![그림](file:///etc/hosts)'],
    ['the program\'s event stream', '![그림](/bridge/events?i=0)'],
    ['the event stream by its full address', `![그림](${window.location.origin}/bridge/events)`],
    ['a bound call', '![그림](/bridge/call/GetAPIBase)'],
    ['a relayed school-server picture', '![그림](/bridge/relay/school/uploads/a.png)'],
    ['the event stream spelt with an escape', '![그림](/%62ridge/events.png)'],
    ['the event stream behind a dot segment', '![그림](/assets/%2e%2e/bridge/events)'],
    ['a page of the program', '![그림](/)'],
    ['a script of the program', '![그림](/assets/index.js)'],
    ['a data: text', '![그림](data:text/html,<b>x</b>)'],
  ])('shows the alt text for a picture from %s and loads nothing', (_name, markdown) => {
    const { container } = render(<MarkdownView>{`답변입니다. ${markdown}`}</MarkdownView>);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.md-image-alt')?.textContent).toBe('그림');
  });

  it.each([
    ['a data: picture', `![점](${pixel})`, pixel],
    ['the program\'s own picture', '![로고](/logo.svg)', `${window.location.origin}/logo.svg`],
    ['a built picture', '![로고](/assets/logo-1a2b.png?v=2)', `${window.location.origin}/assets/logo-1a2b.png`],
  ])('shows %s', (_name, markdown, src) => {
    const { container } = render(<MarkdownView>{markdown}</MarkdownView>);
    expect(container.querySelector('img')?.getAttribute('src')).toBe(src);
  });
});
