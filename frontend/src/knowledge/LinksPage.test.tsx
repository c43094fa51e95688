import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { LinksPage } from './LinksPage';
import { openableAddress, type Bookmark } from './links';

type Shown = { kind: string; text: string; options?: { action?: { label: string; onClick(): unknown }; duration?: number } };
const shown = vi.hoisted(() => [] as Shown[]);
vi.mock('sonner', () => {
  const record = (kind: string) => (text: string, options?: Shown['options']) => shown.push({ kind, text, options });
  return {
    toast: Object.assign(record('plain'), {
      success: record('success'),
      error: record('error'),
      warning: record('warning'),
      info: record('info'),
    }),
  };
});

const kPath = '/api/plugins/linker';

function link(id: string, fields: Partial<Bookmark> = {}): Bookmark {
  return {
    id,
    title: `링크 ${id}`,
    url: `https://${id}.example`,
    student_url: '',
    category: 'general',
    is_shared: false,
    share_teachers: false,
    share_class: false,
    target_ids: '[]',
    is_own: true,
    sort_order: 0,
    ...fields,
  };
}

const texts = () => shown.map((s) => s.text);

beforeEach(() => {
  resetBackend();
  shown.length = 0;
  backend({ GetToken: 'tok', SyncLinkers: undefined, GetLocalLinkers: [] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('links page', () => {
  it('shows the server list in two sections with their badges and mirrors it', async () => {
    const list = [
      link('mine', { share_class: true, student_url: 'kids.example' }),
      link('wide', { is_own: false, is_shared: true, target_ids: '["u1"]', url: 'HTTPS://Wide.example' }),
      link('plain', { is_own: false }),
    ];
    fetchRouter({ [`GET ${kPath}`]: () => [200, list] });
    render(<LinksPage isPersonal={false} />);
    await screen.findByText('링크 mine');
    screen.getByRole('heading', { name: '내 링크 (1개)' });
    screen.getByRole('heading', { name: '다른 선생님 공유 링크 (2개)' });

    const card = (id: string) => screen.getByText(`링크 ${id}`).closest('li') as HTMLElement;
    const badges = (id: string) => [...card(id).querySelectorAll('.knowledge-badge')].map((b) => b.textContent);
    expect(badges('mine')).toEqual(['우리반공유']);
    expect(badges('wide')).toEqual(['특정사용자공유', '교사공유', '타교사작성']);
    expect(badges('plain')).toEqual(['타교사작성']);
    expect(within(card('mine')).getByText('kids.example').getAttribute('href')).toBe('http://kids.example');
    expect(within(card('wide')).getByText('HTTPS://Wide.example').getAttribute('href')).toBe('HTTPS://Wide.example');
    within(card('wide')).getByText('교사용과 동일');
    expect(within(card('plain')).queryByText('학생용:')).toBeNull();
    within(card('mine')).getByRole('button', { name: '삭제' });
    expect(within(card('wide')).queryByRole('button', { name: '삭제' })).toBeNull();

    await waitFor(() => expect(argsOf('SyncLinkers')).toEqual([[JSON.stringify(list)]]));
  });

  it('mirrors an empty list for a null reply', async () => {
    fetchRouter({ [`GET ${kPath}`]: () => [200, null] });
    render(<LinksPage isPersonal={false} />);
    await screen.findByText('아직 추가한 링크가 없습니다.');
    screen.getByText('다른 선생님이 공유한 링크가 없습니다.');
    await waitFor(() => expect(argsOf('SyncLinkers')).toEqual([['[]']]));
  });

  it.each<[string, Route]>([
    ['a network failure', () => new Error('Failed to fetch')],
    ['a server error', () => [500, { error: 'x' }]],
  ])('in school mode lists the mirror without buttons after %s until the server is back', async (_label, failing) => {
    const routes: Record<string, Route> = { [`GET ${kPath}`]: failing };
    const router = fetchRouter(routes);
    backend({ GetLocalLinkers: [link('saved')] });
    render(<LinksPage isPersonal={false} />);
    await screen.findByText('링크 saved');
    expect(shown).toEqual([{ kind: 'info', text: '오프라인 모드로 저장된 링크를 불러왔습니다.', options: { duration: 3000 } }]);
    expect(screen.queryByRole('button', { name: '+ 새 링크 추가' })).toBeNull();
    expect(screen.queryByRole('button', { name: '삭제' })).toBeNull();
    expect(argsOf('SyncLinkers')).toEqual([]);

    routes[`GET ${kPath}`] = () => [200, [link('fresh')]];
    act(() => {
      window.dispatchEvent(new Event('server-online'));
    });
    await screen.findByText('링크 fresh');
    screen.getByRole('button', { name: '+ 새 링크 추가' });
    screen.getByRole('button', { name: '삭제' });
    expect(router.sent('GET', kPath)).toHaveLength(2);
  });

  it('in personal mode keeps the buttons offline and shows no colleagues section', async () => {
    fetchRouter({ [`GET ${kPath}`]: () => new Error('Failed to fetch') });
    backend({ GetLocalLinkers: [link('saved'), link('other', { is_own: false })] });
    render(<LinksPage isPersonal />);
    await screen.findByText('링크 saved');
    screen.getByRole('button', { name: '+ 새 링크 추가' });
    screen.getByRole('button', { name: '삭제' });
    expect(screen.queryByText('다른 선생님 공유 링크', { exact: false })).toBeNull();
    expect(screen.queryByText('링크 other')).toBeNull();
  });

  it('checks the dialog fields, posts the link and reloads', async () => {
    const router = fetchRouter({ [`GET ${kPath}`]: () => [200, [link('a')]], [`POST ${kPath}`]: () => [201, {}] });
    render(<LinksPage isPersonal={false} />);
    await screen.findByText('링크 a');
    fireEvent.click(screen.getByRole('button', { name: '+ 새 링크 추가' }));
    const name = screen.getByPlaceholderText('즐겨찾기 이름을 입력하세요');
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '추가' }));
    fireEvent.change(name, { target: { value: '나이스' } });
    fireEvent.click(screen.getByRole('button', { name: '추가' }));
    expect(texts()).toEqual(['이름을 입력하세요', 'URL을 입력하세요']);
    expect(router.sent('POST', kPath)).toHaveLength(0);

    fireEvent.change(screen.getByPlaceholderText('https://...'), { target: { value: 'neis.go.kr' } });
    fireEvent.click(screen.getByLabelText('교사에게 공유'));
    fireEvent.click(screen.getByRole('button', { name: '추가' }));
    await waitFor(() => expect(texts()).toContain('링크가 추가되었습니다.'));
    expect(router.sent('POST', kPath)[0].body).toEqual({
      title: '나이스',
      url: 'neis.go.kr',
      student_url: '',
      category: 'general',
      sort_order: 1,
      is_shared: false,
      share_teachers: true,
      share_class: false,
      target_ids: '[]',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(router.sent('GET', kPath)).toHaveLength(2));
  });

  it.each<[string, Route, string]>([
    ['a refused add', () => [400, { error: 'x' }], '링크 추가에 실패했습니다.'],
    ['an unreachable server', () => new Error('Failed to fetch'), '서버에 연결할 수 없습니다.'],
  ])('keeps the dialog open on %s', async (_label, answer, message) => {
    fetchRouter({ [`GET ${kPath}`]: () => [200, []], [`POST ${kPath}`]: answer });
    render(<LinksPage isPersonal={false} />);
    fireEvent.click(await screen.findByRole('button', { name: '+ 새 링크 추가' }));
    fireEvent.change(screen.getByPlaceholderText('즐겨찾기 이름을 입력하세요'), { target: { value: 'x' } });
    fireEvent.change(screen.getByPlaceholderText('https://...'), { target: { value: 'y' } });
    fireEvent.click(screen.getByRole('button', { name: '추가' }));
    await waitFor(() => expect(shown.at(-1)).toEqual({ kind: 'error', text: message, options: undefined }));
    screen.getByRole('dialog');
  });

  it('deletes only through the toast action, then reloads', async () => {
    const router = fetchRouter({ [`GET ${kPath}`]: () => [200, [link('a/b')]], [`DELETE ${kPath}/a%2Fb`]: () => [200, {}] });
    render(<LinksPage isPersonal={false} />);
    fireEvent.click(await screen.findByRole('button', { name: '삭제' }));
    const ask = shown.at(-1)!;
    expect(ask.text).toBe('이 링크를 삭제하시겠습니까?');
    expect(ask.options?.duration).toBe(5000);
    expect(ask.options?.action?.label).toBe('삭제');
    expect(router.requests.filter((r) => r.method === 'DELETE')).toHaveLength(0);
    await act(async () => {
      await ask.options!.action!.onClick();
    });
    expect(texts()).toContain('삭제되었습니다.');
    await waitFor(() => expect(router.sent('GET', kPath)).toHaveLength(2));
  });
});

describe('openableAddress', () => {
  it.each([
    ['neis.go.kr', 'http://neis.go.kr'],
    ['HTTPS://a.kr/x', 'HTTPS://a.kr/x'],
    ['Http://a.kr', 'Http://a.kr'],
    ['javascript:alert(1)', 'http://javascript:alert(1)'],
    ['ftp://a.kr', 'http://ftp://a.kr'],
  ])('%s opens as %s', (typed, opened) => {
    expect(openableAddress(typed)).toBe(opened);
  });
});
