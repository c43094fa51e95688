// A list a plug-in page reads from the school server: loaded when the page opens and on reload;
// a failed or refused read is only logged and leaves the list as it was.
import { useCallback, useEffect, useState } from 'react';
import { pluginFetch, readList } from './pluginFetch';

export interface PluginList<T> {
  items: T[];
  setItems(update: (items: T[]) => T[]): void;
  // True until the first read has ended.
  firstLoad: boolean;
  // True while any read runs.
  loading: boolean;
  reload(): Promise<void>;
}

export function usePluginList<T>(path: string, what: string): PluginList<T> {
  const [items, setItems] = useState<T[]>([]);
  const [firstLoad, setFirstLoad] = useState(true);
  const [loading, setLoading] = useState(true);

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      const response = await pluginFetch(path);
      if (!response.ok) throw new Error(`status ${response.status}`);
      setItems(await readList<T>(response));
    } catch (err) {
      console.error(`Failed to load ${what}:`, err);
    } finally {
      setLoading(false);
      setFirstLoad(false);
    }
  }, [path, what]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { items, setItems, firstLoad, loading, reload };
}
