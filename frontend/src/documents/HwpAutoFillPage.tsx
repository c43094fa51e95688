import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { MarkdownView } from '../ui/MarkdownView';
import { toast } from 'sonner';
import { App } from '../bridge';
import { routeAITask } from '../ai/modelRouting';
import { useModalLayer } from '../ui/modalLayer';
import { autofillPrompt, knowledgeContext, knowledgeQuery, matchAnswer, readAnswer } from './autofillAnswer';
import {
  fieldName,
  initialFields,
  isHwpxTemplate,
  mergeReloaded,
  readFieldList,
  type AutoFillField,
  type LabelMap,
} from './autofillFields';
import { stripMarkdown } from './stripMarkdown';
import { useTemplateStream } from './useTemplateStream';
import { AutoFillDoneDialog } from './AutoFillDoneDialog';
import './hwpAutoFill.css';

const kWatchMs = 2000;
const kDefaultModel = 'qwen2.5:1.5b';
const kDefaultTier = 'standard';
const kTaskType = 'official_doc';
const kUnknownError = '알 수 없는 오류';

export const kFieldSystemPrompt = [
  '당신은 대한민국 교사의 행정 업무와 문서 작성을 돕는 전문 AI 비서입니다.',
  "주어진 [항목명]과 [메모]를 바탕으로, 해당 빈칸에 들어갈 내용을 학교 공문서나 문서 양식에 어울리는 정중하고 전문적인 문체로 '서술 부분만' 길게 풀어서 작성해주세요.",
  '만약 메모가 비어있다면, [항목명]에 흔히 들어갈 법한 가장 모범적인 예시 문구를 창작해서 작성해주세요.',
  '내용을 설명하는 수식어나 인사말은 절대 빼고, 입력창에 바로 들어갈 텍스트 결과물만 출력하세요.',
].join('\n');

const errorText = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

function parseJsonAnswer(answer: unknown): { value?: any; error?: string } {
  if (typeof answer !== 'string') return { value: answer };
  try {
    return { value: JSON.parse(answer) };
  } catch (err) {
    return { error: errorText(err) };
  }
}

function Spinner() {
  return <span className="spinner dark hwpfill-spinner" aria-hidden="true" />;
}

export function HwpAutoFillPage() {
  const [templatePath, setTemplatePath] = useState<string | null>(null);
  const [pages, setPages] = useState<string[]>([]);
  const [documentText, setDocumentText] = useState('');
  const [fields, setFields] = useState<AutoFillField[]>([]);
  const [labels, setLabels] = useState<LabelMap>({});
  const [loading, setLoading] = useState(false);
  const [fillingAll, setFillingAll] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [doneDialog, setDoneDialog] = useState(false);
  const [boost, setBoost] = useState(false);
  const knownTime = useRef(0);
  const fieldsRef = useRef(fields);
  fieldsRef.current = fields;

  const stream = useTemplateStream(templatePath !== null, {
    append: (index, text) => setFields((fs) => fs.map((f, i) => (i === index ? { ...f, value: f.value + text } : f))),
    restore: (index, memo) => setFields((fs) => fs.map((f, i) => (i === index ? { ...f, value: memo } : f))),
  });

  const route = async () => {
    try {
      const answer = await routeAITask(kTaskType, { qualityBoost: boost });
      if (answer) return { model: answer.model, tier: answer.tier as string };
    } catch {
      // the defaults stand
    }
    return { model: kDefaultModel, tier: kDefaultTier };
  };

  const loadTemplate = async () => {
    try {
      const path: string = await App.SelectTemplateFile();
      if (!path) return;
      setLoading(true);
      knownTime.current = 0;
      toast.info('서식을 불러오고 파싱합니다. 시간이 조금 소요될 수 있습니다...');
      try {
        const info = await App.LoadLocalHwpInfo(path);
        const list = readFieldList(await App.ExtractHwpFields(path));
        const names = list?.names ?? {};
        setLabels(names);
        if (info?.success) {
          const next = initialFields(info.extracted ?? [], list?.labels ?? []);
          setTemplatePath(path);
          setPages(info.pages ?? []);
          setDocumentText(info.text ?? '');
          setFields(next);
          if (next.length === 0) toast.warning('문서 내에서 채울 수 있는 변수(표 양식, 괄호, {{..}} 등)를 찾을 수 없습니다.');
          else toast.success(`스마트 분석으로 ${next.length}개의 입력 폼을 발견했습니다.`);
        } else {
          toast.error(`불러오기 실패: ${info?.error || kUnknownError}`);
        }
      } finally {
        setLoading(false);
      }
    } catch (err) {
      toast.error(errorText(err));
    }
  };

  // The template on disk: a change saved in the word processor reloads the form.
  useEffect(() => {
    if (!templatePath) return;
    let checking = false;
    let live = true;
    const reload = async () => {
      const info = await App.LoadLocalHwpInfo(templatePath);
      if (!live || !info?.success) return;
      setPages(info.pages ?? []);
      setDocumentText(info.text ?? '');
      setFields(mergeReloaded(fieldsRef.current, info.extracted ?? []));
    };
    const timer = setInterval(async () => {
      if (checking) return;
      checking = true;
      try {
        const time = Number(await App.GetFileModTimeMs(templatePath));
        if (!live) return;
        if (time > 0 && knownTime.current > 0 && time !== knownTime.current) {
          toast.info('문서 원본의 변경이 감지되었습니다. 폼을 최신화합니다.');
          knownTime.current = time;
          await reload();
        } else if (knownTime.current === 0) {
          knownTime.current = time;
        }
      } catch {
        // the next check tries again
      } finally {
        checking = false;
      }
    }, kWatchMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [templatePath]);

  const openOriginal = async () => {
    if (!templatePath) return;
    try {
      await App.OpenFileNatively(templatePath);
      toast.success('한글 프로그램을 실행했습니다. 저장 시 화면에 자동으로 갱신됩니다.', { icon: '📝' });
    } catch (err) {
      toast.error(`원본 파일을 열 수 없습니다: ${errorText(err)}`);
    }
  };

  const writeField = async (index: number) => {
    if (stream.streaming !== null) {
      toast.warning('이미 다른 필드의 AI 생성이 진행 중입니다.');
      return;
    }
    const field = fields[index];
    const memo = field.value;
    setFields((fs) => fs.map((f, i) => (i === index ? { ...f, value: '', preview: true } : f)));
    stream.begin(index, memo);
    const { model, tier } = await route();
    const message = `[항목명]: ${field.key}\n[메모]: ${memo === '' ? '없음' : memo}`;
    // Not awaited: the answer arrives as events.
    Promise.resolve()
      .then(() => App.GenerateAIStreamTiered(model, kFieldSystemPrompt, message, tier, kTaskType))
      .catch((err: unknown) => stream.fail(errorText(err)));
  };

  const valuesOf = (list: readonly AutoFillField[]) => {
    const values: Record<string, string> = {};
    for (const f of list) values[fieldName(f.key, labels)] = stripMarkdown(f.value);
    return values;
  };

  const preview = async (list: readonly AutoFillField[] = fields) => {
    if (!templatePath) return;
    setPreviewing(true);
    toast.info('미리보기를 생성 중입니다...');
    try {
      const json = JSON.stringify(valuesOf(list));
      const answer = isHwpxTemplate(templatePath)
        ? await App.PreviewHwpx(templatePath, json)
        : await App.PreviewHwp(templatePath, json);
      if (answer && !answer.error) {
        setPages(answer.pages ?? []);
        toast.success('미리보기 갱신 완료!');
      } else {
        toast.error(`미리보기 생성 실패: ${answer?.error || kUnknownError}`);
      }
    } catch (err) {
      toast.error(`미리보기 갱신 실패: ${errorText(err)}`);
    } finally {
      setPreviewing(false);
    }
  };

  const completeAll = async () => {
    const filled = fields.filter((f) => f.value.trim() !== '');
    const empty = fields.filter((f) => f.value.trim() === '');
    if (fields.length === 0) return;
    if (empty.length === 0) {
      toast.info('모든 항목이 이미 채워져 있습니다.');
      return;
    }
    setFillingAll(true);
    try {
      const { model, tier } = await route();
      let context = '';
      const query = knowledgeQuery(templatePath ?? '', filled);
      if (query.trim().length > 2) {
        toast.info('교내 지식 저장소를 참조하여 관련 문서를 찾고 있습니다...');
        try {
          const results = await App.SearchKnowledge(query, 3);
          context = knowledgeContext(Array.isArray(results) ? results : []);
        } catch (err) {
          console.error('RAG Search Error during autofill:', err);
        }
      }
      toast.info('문서 맥락을 분석하여 전체 변수를 자동으로 채우고 있습니다...\n조금 오래 걸릴 수 있습니다.', { duration: 5000 });
      const raw: string = await App.GenerateAISyncTiered(model, autofillPrompt(documentText, filled, empty, context), tier, kTaskType);
      const answer = readAnswer(String(raw ?? ''));
      if (!answer) {
        toast.error('AI의 응답 형식을 해석할 수 없습니다. 다시 시도해 주세요.');
        return;
      }
      const result = matchAnswer(fieldsRef.current, answer);
      if (result.matched) {
        setFields(result.fields);
        toast.success('전체 자동 완성 성공!');
        void preview(result.fields);
        setDoneDialog(true);
      } else {
        toast.warning('AI가 문서 내용을 작성했으나 올바른 변수명으로 연결하지 못했습니다.');
        console.log('AI Raw Output:', raw);
      }
    } catch (err) {
      toast.error(`전체 자동 완성 실패: ${errorText(err)}`);
    } finally {
      setFillingAll(false);
    }
  };

  const save = async () => {
    if (!templatePath) return;
    try {
      const target: string = await App.SelectSaveFile();
      if (!target) return;
      setSaving(true);
      try {
        const values = valuesOf(fields);
        toast.info('문서 서식을 유지하며 내용을 작성 중입니다...');
        let saved = false;
        let reason: string | undefined;
        if (isHwpxTemplate(templatePath)) {
          const parsed = parseJsonAnswer(await App.FillHwpxWithQuenlo(templatePath, target, JSON.stringify(values)));
          if (parsed.error !== undefined) reason = `JSON 파싱 실패: ${parsed.error}`;
          else if (parsed.value?.success === true) {
            saved = true;
            const unmatched = parsed.value.unmatched;
            if (Array.isArray(unmatched) && unmatched.length > 0)
              toast.warning(`저장 완료되었으나 다음 변수는 서식 내에서 대체되지 못했습니다: ${unmatched.join(', ')}`);
          } else reason = parsed.value?.error;
        } else {
          const answer = await App.FillHwpTemplateMulti(templatePath, values, target);
          saved = answer?.success === true;
          if (!saved) reason = answer?.error;
        }
        if (saved) {
          toast.success(`저장 완료!\n${target}`);
          setDoneDialog(false);
        } else {
          toast.error(`저장 실패: ${reason || kUnknownError}`);
        }
      } finally {
        setSaving(false);
      }
    } catch (err) {
      toast.error(errorText(err));
    }
  };

  const addField = () => {
    const typed = window.prompt('추가할 변수명을 입력하세요 (중괄호 없이 이름만 입력. 예: 내용1)');
    if (!typed || typed.trim() === '') return;
    const key = typed.trim();
    if (fields.some((f) => f.key === key)) {
      toast.warning('이미 존재하는 변수명입니다.');
      return;
    }
    setFields((fs) => [...fs, { key, value: '', preview: false }]);
  };

  const setField = (index: number, change: Partial<AutoFillField>) =>
    setFields((fs) => fs.map((f, i) => (i === index ? { ...f, ...change } : f)));

  const canCompleteAll = fields.length > 0 && documentText !== '';

  return (
    <div className="hwpfill-page ui-stack">
      <div className="hwpfill-warning ui-notice" role="note">
        <span aria-hidden="true">⚠️</span> AI 생성 콘텐츠는 오류가 있을 수 있으니 사용 전 반드시 확인하시기 바랍니다. (AI-generated
        content may have errors. Please verify before use.)
      </div>
      <header className="hwpfill-head ui-page-head">
        <div>
          <h2 className="ui-page-title">HWP 서식 자동 작성기</h2>
          <p className="ui-page-lead">
            원본 서식(`.hwp`)을 불러오면 내부의 <code>{'{{변수명}}'}</code> 텍스트를 인식하여 자동으로 편집 폼을 생성합니다.
          </p>
        </div>
        <div className="hwpfill-actions ui-row">
          <button type="button" className="hwpfill-btn hwpfill-btn-primary btn-primary btn-small" onClick={loadTemplate} disabled={loading}>
            {loading ? (
              <>
                <Spinner /> 불러오는 중...
              </>
            ) : (
              '서식 파일 찾아보기'
            )}
          </button>
          {templatePath && (
            <button type="button" className="hwpfill-btn btn-secondary btn-small" onClick={openOriginal}>
              한글로 원본 열어서 수정하기
            </button>
          )}
          {canCompleteAll && (
            <button
              type="button"
              className="hwpfill-btn hwpfill-btn-magic btn-primary btn-small"
              onClick={completeAll}
              disabled={fillingAll || stream.streaming !== null}
              title="문서 전체 맥락을 파악해 모든 항목을 한 번에 자동으로 채웁니다"
            >
              {fillingAll ? '생성 중...' : '문서 전체 자동 완성'}
            </button>
          )}
        </div>
      </header>

      {!templatePath ? (
        <div className="hwpfill-empty ui-dashed">
          <strong className="ui-dashed-title">불러온 서식이 없습니다</strong>
          <span>좌측 상단의 [서식 파일 찾아보기] 버튼을 눌러 양식을 선택해 주세요.</span>
        </div>
      ) : (
        <div className="hwpfill-body">
          <section className="hwpfill-pages" aria-label="서식 미리보기">
            <div className="hwpfill-pages-bar">
              <button type="button" className="hwpfill-btn btn-secondary btn-small" onClick={() => preview()} disabled={previewing}>
                {previewing ? '미리보기 생성 중...' : '현재 내용으로 미리보기'}
              </button>
            </div>
            {pages.map((page, i) => (
              <img key={i} className="hwpfill-page-image" src={`data:image/png;base64,${page}`} alt={`page ${i + 1}`} />
            ))}
          </section>
          <aside className="hwpfill-fields ui-panel ui-stack">
            <h3 className="ui-heading">추출된 템플릿 필드 ({fields.length}개)</h3>
            <button
              type="button"
              className={`hwpfill-boost ui-badge${boost ? ' is-on' : ' is-muted'}`}
              aria-pressed={boost}
              onClick={() => setBoost((b) => !b)}
              title="공문서 작성 품질을 높여 줍니다. 켜면 gpt-4o가 내용을 작성합니다."
            >
              품질 부스터 {boost ? 'ON' : 'OFF'}
            </button>
            {fields.length === 0 && (
              <p className="hwpfill-none ui-muted">
                문서에서 <code>{'`{{...}}`'}</code> 형태를 찾지 못했습니다.
              </p>
            )}
            {fields.map((field, index) => {
              const writing = stream.streaming === index;
              return (
                <div key={field.key} className="hwpfill-field form-group">
                  <div className="hwpfill-field-head ui-row">
                    <label htmlFor={`hwpfill-${index}`}>{field.key}</label>
                    {field.value !== '' && (
                      <button
                        type="button"
                        className="hwpfill-mini btn-secondary btn-small"
                        disabled={writing}
                        onClick={() => setField(index, { preview: !field.preview })}
                      >
                        {field.preview ? '✏️ 편집' : '👀 미리보기'}
                      </button>
                    )}
                    <button
                      type="button"
                      className="hwpfill-mini hwpfill-ai btn-secondary btn-small"
                      disabled={stream.streaming !== null}
                      onClick={() => writeField(index)}
                      title={field.value !== '' ? '작성하신 힌트를 바탕으로 AI가 문장을 완성합니다' : 'AI가 알맞은 내용을 창작합니다'}
                    >
                      {writing ? (
                        <>
                          <Spinner /> 작성 중...
                        </>
                      ) : (
                        <>
                          <i className="fi fi-rr-magic-wand" aria-hidden="true" /> AI 지시
                        </>
                      )}
                    </button>
                  </div>
                  {field.preview ? (
                    <div
                      className="hwpfill-rendered"
                      title="더블클릭하여 편집 모드로 전환"
                      onDoubleClick={() => setField(index, { preview: false })}
                    >
                      {field.value === '' ? <em className="hwpfill-nothing ui-muted">내용 없음</em> : <MarkdownView>{field.value}</MarkdownView>}
                    </div>
                  ) : (
                    <textarea
                      id={`hwpfill-${index}`}
                      className="hwpfill-input form-input"
                      value={field.value}
                      placeholder={`${field.key} 부분에 들어갈 내용을 적어주세요...`}
                      onChange={(e) => setField(index, { value: e.target.value })}
                    />
                  )}
                </div>
              );
            })}
            <button type="button" className="hwpfill-btn hwpfill-add btn-secondary btn-small" onClick={addField}>
              <i className="fi fi-rr-plus" aria-hidden="true" /> 지정되지 않은 변수 수동 추가하기
            </button>
            <button
              type="button"
              className="hwpfill-btn hwpfill-btn-primary hwpfill-save btn-primary btn-small"
              onClick={save}
              disabled={saving || fields.length === 0}
            >
              {saving ? '저장 중...' : '채워진 양식으로 새 파일 저장'}
            </button>
          </aside>
        </div>
      )}

      {fillingAll && <FillingOverlay />}
      {doneDialog && <AutoFillDoneDialog saving={saving} onClose={() => setDoneDialog(false)} onSave={save} />}
    </div>
  );
}

function FillingOverlay() {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  return createPortal(
    <div ref={layer} className="hwpfill-overlay ui-backdrop" role="alertdialog" aria-busy="true" tabIndex={-1}>
      <Spinner />
      <strong>AI가 전체 내용을 작성 중입니다...</strong>
      <span>항목이 많을 경우 잠시 시간이 소요될 수 있습니다. 창을 닫지 마세요.</span>
    </div>,
    document.body,
  );
}
