// The shapes the velmora page keeps its document in: page references, fields and pen strokes.

// "sqlite:<session>:<index>", a data/blob/http or "/" address, or bare Base64 of an image.
export type PageRef = string;

export interface StrokePoint {
  x: number;
  y: number;
}

export interface Stroke {
  // Stable across programs, so two signers' strokes can be put together without loss.
  id?: string;
  points: StrokePoint[];
  size?: number;
  isEraser?: boolean;
  fieldId?: string;
}

// A signature as the shared document knows it: when and in which program it was made.
export interface SignatureKey {
  at: number;
  in: string;
}

export interface VelmoraField {
  id: string;
  type: 'text' | 'signature';
  x: number;
  y: number;
  width: number;
  height: number;
  label: string;
  value?: string;
  fontSize?: number;
  signatureData?: string;
  isAsset?: boolean;
  assignedRecipientId?: string;
  required?: boolean;
  // The last edit of the field in a shared document: a logical clock (one more than the largest
  // seen for the field, or the wall clock when larger) and the id of the program that made it.
  editedAt?: number;
  editedBy?: string;
  // Who signed it in the signer view (on the pad or by inserting a registered signature or
  // stamp): only they may clear it before submitting.
  signedBy?: string;
  // When and in which program that signature was made: of two made at once the earlier stays.
  signedAt?: number;
  signedIn?: string;
  // The signatures their own signers have taken away from the field, oldest first.
  signCleared?: SignatureKey[];
  // A field filled by insertion: its label and asset mark as opened, given back when cleared.
  openedAs?: { label: string; isAsset?: boolean };
}

export type ViewMode = 'list' | 'selector' | 'page_selector' | 'designer';

// The document as the import and the page selection leave it.
export interface ImportedDocument {
  pageImages: PageRef[];
  // JSON text of the pages' data URLs, in the order of pageImages.
  serverBgUrl: string | null;
  fields: VelmoraField[];
}

export interface VelmoraTemplate {
  id: string;
  title: string;
  fields: string;
  pageImages: string;
  serverBgUrl: string;
}

export const META_OPTIONS_ID = 'META_OPTIONS';
export const OVERLAY_META_ID = 'canvas_overlay_meta';

// Page geometry: each page 800 x 1131 CSS pixels (A4).
export const PAGE_WIDTH = 800;
export const PAGE_HEIGHT = 1131;
