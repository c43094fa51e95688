import type { ComponentType } from 'react';

// Views the editor borrows from the rest of the velmora page: the page image of one page
// reference, and the drawing of a stored stroke list fitted into a box.
export interface PageImageProps {
  pageRef: string;
  alt?: string;
}

export interface StrokePreviewProps {
  data: string;
  width: number;
  height: number;
  overlay: boolean;
}

export interface EditorParts {
  PageImage: ComponentType<PageImageProps>;
  StrokePreview: ComponentType<StrokePreviewProps>;
}
