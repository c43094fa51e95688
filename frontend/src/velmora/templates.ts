// Templates kept in local storage under "velmora_templates", in the order saved.
import { META_OPTIONS_ID, type PageRef, type VelmoraField, type VelmoraTemplate } from './draftTypes';

export const kTemplatesKey = 'velmora_templates';

export function loadTemplates(): VelmoraTemplate[] {
  try {
    const parsed = JSON.parse(localStorage.getItem(kTemplatesKey) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

// Appends a template; throws when local storage refuses it (the stored list then stays as it was).
export function saveTemplate(title: string, fields: VelmoraField[], pageImages: PageRef[], serverBgUrl: string | null, now = Date.now()) {
  const record: VelmoraTemplate = {
    id: `tpl_${now}`,
    title: `[템플릿] ${title}`,
    fields: JSON.stringify(fields),
    pageImages: JSON.stringify(pageImages),
    serverBgUrl: serverBgUrl ?? '[]',
  };
  localStorage.setItem(kTemplatesKey, JSON.stringify([...loadTemplates(), record]));
  return record;
}

export function deleteTemplate(id: string) {
  localStorage.setItem(kTemplatesKey, JSON.stringify(loadTemplates().filter((t) => t.id !== id)));
}

export const templateFieldCount = (t: VelmoraTemplate) => {
  try {
    const fields = JSON.parse(t.fields);
    return Array.isArray(fields) ? fields.filter((f) => f?.id !== META_OPTIONS_ID).length : 0;
  } catch {
    return 0;
  }
};

export interface OpenedTemplate {
  title: string;
  fields: VelmoraField[];
  pageImages: PageRef[];
  backgroundUrl: PageRef | null;
  serverBgUrl: string | null;
}

// The document a template opens into; throws when one of its texts does not parse.
export function openTemplate(t: VelmoraTemplate): OpenedTemplate {
  const fields = JSON.parse(t.fields);
  const pageImages = JSON.parse(t.pageImages);
  if (!Array.isArray(fields) || !Array.isArray(pageImages)) throw new Error('template');
  return {
    title: t.title.replace(/^\[템플릿\]\s*/, ''),
    fields,
    pageImages,
    backgroundUrl: pageImages[0] ?? null,
    serverBgUrl: t.serverBgUrl === '[]' ? null : t.serverBgUrl,
  };
}
