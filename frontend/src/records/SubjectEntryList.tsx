// A numbered list of two-line text entries with a delete button per entry, as the base sentences
// and the standards of the subject-learning page are edited.
export interface SubjectEntryListProps {
  entries: readonly string[];
  label(n: number): string;
  placeholder(n: number): string;
  deleteLabel: string;
  canDelete(text: string): boolean;
  onChange(next: string[]): void;
}

export function SubjectEntryList({ entries, label, placeholder, deleteLabel, canDelete, onChange }: SubjectEntryListProps) {
  return (
    <>
      {entries.map((text, i) => (
        <div key={i} className="subject-entry">
          <span className="subject-entry-number">{i + 1}</span>
          <textarea
            className="ui-field"
            rows={2}
            aria-label={label(i + 1)}
            placeholder={placeholder(i + 1)}
            value={text}
            onChange={(e) => onChange(entries.map((t, j) => (j === i ? e.target.value : t)))}
          />
          {canDelete(text) && (
            <button
              type="button"
              className="records-icon-button"
              title={deleteLabel}
              aria-label={deleteLabel}
              onClick={() => onChange(entries.filter((_, j) => j !== i))}
            >
              <i className="fi fi-rr-trash" aria-hidden="true" />
            </button>
          )}
        </div>
      ))}
    </>
  );
}
