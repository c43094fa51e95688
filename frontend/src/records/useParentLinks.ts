// Whether the school server offers the parent feature, and the guardians' links of the class
// selected when the page opened; the last answers are kept for when the server cannot be reached.
import { useEffect, useState } from 'react';
import { apiFetch } from '../session/api';
import { classQuery, linksByStudent, readStored, storeValue, type ParentLink } from './studentMgmt';

const kEnabledKey = 'parent_plugin_enabled';

async function probe(): Promise<boolean> {
  try {
    const plugins = await apiFetch('/api/core/plugins');
    if (plugins.ok) {
      const links = await apiFetch('/api/parent/student-links?grade=0&class_num=0');
      storeValue(kEnabledKey, links.ok ? 'true' : 'false');
      return links.ok;
    }
  } catch {
    // unreachable: the stored answer decides
  }
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(kEnabledKey);
  } catch {
    // no storage
  }
  return stored !== 'false';
}

async function loadLinks(grade: number, classNum: number): Promise<Record<string, ParentLink> | null> {
  const cacheKey = `parent_status_cache_${grade}_${classNum}`;
  try {
    const response = await apiFetch(`/api/parent/student-links${classQuery(grade, classNum)}`);
    if (response.ok) {
      const links = linksByStudent(await response.json());
      storeValue(cacheKey, links);
      return links;
    }
  } catch {
    // fall back to the stored links
  }
  return readStored<Record<string, ParentLink>>(cacheKey);
}

export function useParentLinks(grade: number, classNum: number) {
  const [enabled, setEnabled] = useState(false);
  const [links, setLinks] = useState<Record<string, ParentLink>>({});

  // Once, for the class of the opening: later changes of class do not load links again.
  useEffect(() => {
    let live = true;
    void (async () => {
      const on = await probe();
      if (!live) return;
      setEnabled(on);
      if (!on) return;
      const loaded = await loadLinks(grade, classNum);
      if (live && loaded) setLinks(loaded);
    })();
    return () => {
      live = false;
    };
  }, []);

  return { enabled, links };
}
