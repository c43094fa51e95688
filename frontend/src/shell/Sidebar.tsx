import { useState } from 'react';
import {
  FAVORITES_TITLE,
  OFFLINE_PAGES,
  UNSTARRABLE,
  buildMenu,
  readFavorites,
  readOpenGroups,
  searchHeading,
  searchMenu,
  writeFavorites,
  writeOpenGroups,
  type MenuItem,
  type OpenGroups,
} from './menu';
import { roleLabel, type UserRecord } from '../ui/user';
import { useNarrowWindow, windowIsNarrow } from './narrowWindow';

export interface SidebarProps {
  user: UserRecord;
  currentPage: string;
  badges: Record<string, number>;
  version: string;
  navigate(pageId: string): void;
  onLogout(): void;
}

function roleLine(user: UserRecord): string {
  if (user.mode === 'personal') return '개인용';
  let line = user.school ?? '';
  if (user.department) line += ` · ${user.department}`;
  return `${line} · ${roleLabel(user.role)}`;
}

export function Sidebar({ user, currentPage, badges, version, navigate, onLogout }: SidebarProps) {
  const [collapsed, setCollapsed] = useState(windowIsNarrow);
  useNarrowWindow(setCollapsed);
  const [search, setSearch] = useState('');
  const [favorites, setFavorites] = useState<string[]>(readFavorites);
  const [openGroups, setOpenGroups] = useState<OpenGroups>(readOpenGroups);

  const personal = user.mode === 'personal';
  const offline = user.mode === 'school' && user.isOffline === true;

  const toggleFavorite = (id: string) => {
    const next = favorites.includes(id) ? favorites.filter((f) => f !== id) : [...favorites, id];
    setFavorites(next);
    writeFavorites(next);
  };

  const toggleGroup = (key: string) => {
    const next = { ...openGroups, [key]: !openGroups[key] };
    setOpenGroups(next);
    writeOpenGroups(next);
  };

  const goDashboard = () => {
    setCollapsed(false);
    navigate('dashboard');
  };

  const renderItem = (item: MenuItem) => {
    const disabled = offline && !OFFLINE_PAGES.has(item.id);
    const favorite = favorites.includes(item.id);
    const count = badges[item.id];
    const classes = ['sidebar-item'];
    if (item.id === currentPage) classes.push('active');
    if (disabled) classes.push('disabled');
    const starrable = !collapsed && !disabled && !UNSTARRABLE.has(item.id);
    return (
      <div key={item.id} className={`sidebar-row${starrable ? ' starrable' : ''}`}>
        <button
          type="button"
          className={classes.join(' ')}
          tabIndex={disabled ? -1 : undefined}
          aria-disabled={disabled || undefined}
          aria-current={item.id === currentPage ? 'page' : undefined}
          aria-label={collapsed ? item.label : undefined}
          title={collapsed ? item.label : undefined}
          data-page={item.id}
          onClick={() => {
            if (!disabled) navigate(item.id);
          }}
        >
          <i className={`${item.icon} sidebar-item-icon`} aria-hidden="true" />
          {!collapsed && <span className="sidebar-item-label">{item.label}</span>}
          {disabled && <span className="sidebar-item-badge sidebar-item-badge-unavailable">사용불가</span>}
          {!disabled && count !== undefined && count > 0 && <span className="sidebar-item-badge">{count}</span>}
        </button>
        {starrable && (
          <button
            type="button"
            className={`sidebar-fav-btn${favorite ? ' active' : ''}`}
            title={favorite ? '즐겨찾기 해제' : '즐겨찾기 추가'}
            aria-label={favorite ? '즐겨찾기 해제' : '즐겨찾기 추가'}
            aria-pressed={favorite}
            onClick={() => toggleFavorite(item.id)}
          >
            <i className={favorite ? 'fi fi-sr-star' : 'fi fi-rr-star'} aria-hidden="true" />
          </button>
        )}
      </div>
    );
  };

  const renderGroup = (key: string, title: string, items: MenuItem[]) => {
    if (collapsed) {
      return (
        <div key={key} className="sidebar-group" data-group={key}>
          <div className="sidebar-section-divider" />
          {items.map(renderItem)}
        </div>
      );
    }
    const open = openGroups[key] === true;
    return (
      <div key={key} className="sidebar-group" data-group={key}>
        <button type="button" className="sidebar-section-title" aria-expanded={open} onClick={() => toggleGroup(key)}>
          <span>{title}</span>
          <span className="sidebar-section-arrow" aria-hidden="true">
            {open ? '▴' : '▾'}
          </span>
        </button>
        {open && items.map(renderItem)}
      </div>
    );
  };

  const renderNav = () => {
    if (!collapsed && search !== '') {
      const hits = searchMenu(personal, search);
      return (
        <>
          <div className="sidebar-search-heading">{searchHeading(search, hits.length)}</div>
          {hits.map(renderItem)}
        </>
      );
    }
    const menu = buildMenu(personal, favorites);
    return (
      <>
        {renderItem(menu.top)}
        {menu.favorites !== null &&
          (!collapsed || menu.favorites.length > 0) &&
          renderGroup('favorites', FAVORITES_TITLE, menu.favorites)}
        {menu.groups.map((g) => renderGroup(g.key, g.title, g.items))}
      </>
    );
  };

  const name = user.name ?? '';
  return (
    <aside className={`sidebar${collapsed ? ' collapsed' : ''}`}>
      <div className="sidebar-header">
        <div className="sidebar-logo">
          <img
            src="/logo.svg"
            width={32}
            height={32}
            alt="Kestrowan Logo"
            title="대시보드"
            className="sidebar-logo-icon"
            onClick={goDashboard}
          />
          {!collapsed && (
            <div className="sidebar-logo-text" onClick={() => navigate('dashboard')}>
              <span className="sidebar-logo-name">kestrowan</span>
              <span className="sidebar-logo-version">{version}</span>
            </div>
          )}
        </div>
        <button
          type="button"
          className="sidebar-toggle-btn ui-icon-btn is-framed"
          title={collapsed ? '사이드바 펼치기' : '사이드바 접기'}
          aria-label={collapsed ? '사이드바 펼치기' : '사이드바 접기'}
          onClick={() => setCollapsed(!collapsed)}
        >
          <i className={collapsed ? 'fi fi-rr-angle-double-right' : 'fi fi-rr-angle-double-left'} aria-hidden="true" />
        </button>
      </div>

      {!collapsed && (
        <div className="sidebar-search ui-icon-field">
          <i className="fi fi-rr-search sidebar-search-icon" aria-hidden="true" />
          <input
            type="text"
            className="sidebar-search-input ui-field"
            placeholder="메뉴 빠른 검색..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {search !== '' && (
            <button type="button" className="sidebar-search-clear" aria-label="검색어 지우기" onClick={() => setSearch('')}>
              ✕
            </button>
          )}
        </div>
      )}

      <nav className="sidebar-nav">{renderNav()}</nav>

      <div className="sidebar-footer">
        <div
          className="sidebar-user"
          role="button"
          tabIndex={0}
          title={collapsed ? '프로필 보기' : undefined}
          onClick={() => (collapsed ? setCollapsed(false) : navigate('profile'))}
        >
          <div className="sidebar-user-avatar">
            {user.profileImage ? <img src={user.profileImage} alt="" /> : <span>{Array.from(name)[0] ?? ''}</span>}
          </div>
          {!collapsed && (
            <div className="sidebar-user-info">
              <div className="sidebar-user-name">{name}</div>
              <div className="sidebar-user-role" title={roleLine(user)}>
                {roleLine(user)}
              </div>
            </div>
          )}
        </div>
        {!collapsed && (
          <div className="sidebar-footer-buttons">
            <button
              type="button"
              className="sidebar-logout-btn ui-icon-btn is-framed"
              title="설정"
              aria-label="설정"
              onClick={() => navigate('settings')}
            >
              <i className="fi fi-rr-settings" aria-hidden="true" />
            </button>
            <button type="button" className="sidebar-logout-btn ui-icon-btn is-framed" title="로그아웃" aria-label="로그아웃" onClick={onLogout}>
              <i className="fi fi-rr-sign-out-alt" aria-hidden="true" />
            </button>
          </div>
        )}
      </div>
    </aside>
  );
}
