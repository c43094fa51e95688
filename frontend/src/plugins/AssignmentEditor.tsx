import { useEffect, useRef, useState, type PointerEvent } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { lumetFetch, LUMET_SHORT_ADDRESS } from '../session/api';
import type { UserRecord } from '../ui/user';
import { EditorProperties } from './EditorProperties';
import { savedBackgrounds } from './editorSave';
import { idPath, jsonBody, publish, publishedLink, readJson } from './lumetCalls';
import { PluginDialog } from './PluginDialog';
import { editorLabel, kEditorTools, newEditorWidget, readImageList, readQuestions, type QuestionRecord } from './questionRecord';
import { readDataUrl } from '../ui/converterFiles';
import { useBoxDrag } from './useBoxDrag';

export interface AssignmentEditorProps {
  user: UserRecord;
  assignmentId: string | number;
  onClose(): void;
}

interface Loaded {
  title: string;
  images: string[];
}

export function AssignmentEditor({ assignmentId, onClose }: AssignmentEditorProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [background, setBackground] = useState<string | null>(null);
  const [widgets, setWidgets] = useState<QuestionRecord[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [link, setLink] = useState<string | null>(null);
  const canvas = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Held back at the top and left only; a widget may be pushed past the other edges.
  const dragging = useBoxDrag(canvas, 1, (id, x, y) =>
    setWidgets((list) => list.map((o) => (o.id === id ? { ...o, x: Math.max(0, x), y: Math.max(0, y) } : o))),
  );

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const response = await lumetFetch(`/api/assignments/${idPath(assignmentId)}`);
        if (!live) return;
        if (!response.ok) {
          toast.error('과제 정보를 불러오지 못했습니다.');
          closeRef.current();
          return;
        }
        const record = (await readJson(response)) ?? {};
        if (!live) return;
        const images = readImageList(record.background_images_json);
        setLoaded({ title: typeof record.title === 'string' ? record.title : '', images });
        setBackground(images[0] ?? null);
        if (typeof record.questions_json === 'string' && record.questions_json !== '[]') setWidgets(readQuestions(record.questions_json));
      } catch {
        if (!live) return;
        toast.error('오류가 발생했습니다.');
        closeRef.current();
      }
    })();
    return () => {
      live = false;
    };
  }, [assignmentId]);

  // Hooks come before the loading screen's early return.
  const save = useOneShot(async () => {
    if (!loaded) return;
    try {
      const put = await lumetFetch(
        `/api/assignments/${idPath(assignmentId)}`,
        jsonBody('PUT', {
          background_images_json: savedBackgrounds(loaded.images, background),
          questions_json: JSON.stringify(widgets),
          title: loaded.title,
        }),
      );
      if (!put.ok) {
        toast.error('저장 실패');
        return;
      }
      const published = await publish(assignmentId);
      if (!published.ok) {
        toast.error('배포 처리에 실패했습니다.');
        return;
      }
      toast.success(`과제가 ${LUMET_SHORT_ADDRESS}로 배포되었습니다.`);
      setLink(publishedLink(assignmentId));
    } catch {
      toast.error('오류 발생');
    }
  });

  if (!loaded) {
    return (
      <div className="assignment-editor">
        <p className="empty-state plugin-empty">로딩 중...</p>
      </div>
    );
  }

  const selected = widgets.find((w) => w.id === selectedId) ?? null;
  const update = (w: QuestionRecord) => setWidgets((list) => list.map((o) => (o.id === w.id ? w : o)));

  const add = (type: QuestionRecord['type']) => {
    const w = newEditorWidget(type, Date.now());
    setWidgets((list) => [...list, w]);
    setSelectedId(w.id);
  };

  const press = (e: PointerEvent<HTMLButtonElement>, w: QuestionRecord) => {
    e.stopPropagation();
    setSelectedId(w.id);
    dragging.start(e, w);
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(link ?? '');
      toast.success('배포 링크가 클립보드에 복사되었습니다.');
    } catch {
      // the field stays selectable for copying by hand
    }
  };

  return (
    <div className="assignment-editor">
      <header className="assignment-editor-head">
        <button type="button" className="ui-icon-btn plugin-icon-btn" aria-label="뒤로" onClick={onClose}>
          <i className="fi fi-rr-arrow-left" aria-hidden="true" />
        </button>
        <h2>과제 편집기: {loaded.title}</h2>
        <button type="button" className="btn-primary" disabled={save.running} onClick={() => void save.run()}>
          저장 및 배포
        </button>
      </header>
      <div className="assignment-editor-body">
        <nav className="ui-stack assignment-editor-tools" aria-label="문제 도구">
          {kEditorTools.map(({ type, tool }) => (
            <button key={type} type="button" className="btn-secondary" onClick={() => add(type)}>
              {tool}
            </button>
          ))}
        </nav>
        <div className="assignment-editor-scroll">
          <div
            ref={canvas}
            className="assignment-canvas"
            data-testid="assignment-canvas"
            onPointerDown={() => setSelectedId(null)}
          >
            {background && <img className="assignment-canvas-bg" src={background} alt="" draggable={false} />}
            {!background && (
              <div className="assignment-canvas-empty" onPointerDown={(e) => e.stopPropagation()}>
                <p>여기에 배경 문서(이미지)를 업로드하세요.</p>
                <input
                  type="file"
                  accept="image/*"
                  aria-label="배경 이미지"
                  onChange={async (e) => {
                    const file = e.target.files?.[0];
                    if (file) setBackground(await readDataUrl(file));
                  }}
                />
              </div>
            )}
            {widgets.map((w) => (
              <button
                key={w.id}
                type="button"
                className={`assignment-widget${w.id === selectedId ? ' assignment-widget-selected' : ''}`}
                style={{ left: w.x, top: w.y, width: w.width, height: w.height }}
                onPointerDown={(e) => press(e, w)}
                onPointerMove={(e) => dragging.move(e, w.id)}
                onPointerUp={dragging.end}
                onPointerCancel={dragging.end}
                onFocus={() => setSelectedId(w.id)}
              >
                {editorLabel(w.type)}
                {w.points !== 0 && ` (${w.points}점)`}
              </button>
            ))}
          </div>
        </div>
        <EditorProperties
          widget={selected}
          onChange={update}
          onDelete={() => {
            setWidgets((list) => list.filter((o) => o.id !== selectedId));
            setSelectedId(null);
          }}
        />
      </div>
      {link !== null && (
        <PluginDialog title="과제 배포 완료" onClose={onClose} above>
          <p>학생들에게 아래 링크를 공유하여 과제를 수행하게 하세요. (서버 동기화 없이 로컬 즉시 배포됨)</p>
          <div className="ui-row assignment-link">
            <input className="form-input" readOnly aria-label="배포 링크" value={link} onClick={(e) => e.currentTarget.select()} />
            <button type="button" className="btn-secondary" onClick={() => void copy()}>
              복사
            </button>
          </div>
          <div className="ui-dialog-actions plugin-dialog-buttons">
            <button type="button" className="btn-primary" onClick={onClose}>
              닫기 및 목록으로 돌아가기
            </button>
          </div>
        </PluginDialog>
      )}
    </div>
  );
}
