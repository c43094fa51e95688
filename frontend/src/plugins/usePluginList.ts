// A list a plug-in page reads from the school server: loaded when the page opens and on reload;
// a failed or refused read is only logged and leaves the list as it was, and a reply overtaken by
// a later read is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { pluginFetch, readList, type PluginRequest } from './pluginFetch';

export interface PluginList<T> {
  items: T[];
  setItems(update: (items: T[]) => T[]): void;
  // True until the first read has ended.
  firstLoad: boolean;
  // True while any read runs.
  loading: boolean;
  reload(): Promise<void>;
}

export function usePluginList<T>(path: string, what: string, request: PluginRequest = pluginFetch): PluginList<T> {
  const [items, setItems] = useState<T[]>([]);
  const [firstLoad, setFirstLoad] = useState(true);
  const [loading, setLoading] = useState(true);
  const reads = useRef(0);

  const reload = useCallback(async () => {
    const read = ++reads.current;
    setLoading(true);
    try {
      const response = await request(path);
      if (!response.ok) throw new Error(`status ${response.status}`);
      const list = await readList<T>(response);
      if (read === reads.current) setItems(list);
    } catch (err) {
      console.error(`Failed to load ${what}:`, err);
    } finally {
      if (read === reads.current) {
        setLoading(false);
        setFirstLoad(false);
      }
    }
  }, [path, what, request]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { items, setItems, firstLoad, loading, reload };
}
