// How ready this computer is for local AI: its grade, the four scores and the grade legend.
import { useCallback, useEffect, useState } from 'react';
import { gradeOf, kGrades, scoreColor, scoreRows, type AIBenchmark } from './localAiTexts';
import './localAi.css';
import { getAIBenchmark } from './calls';

export function AIBenchmarkCard() {
  const [bench, setBench] = useState<AIBenchmark | null>(null);
  const [loading, setLoading] = useState(true);

  const measure = useCallback(async () => {
    setLoading(true);
    try {
      const measured: AIBenchmark = await getAIBenchmark();
      setBench(measured);
    } catch {
      // The record shown before stays.
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void measure();
  }, [measure]);

  if (loading) return <div className="settings-card ui-panel ui-stack local-ai-card">시스템 성능 분석 중...</div>;
  if (!bench) {
    return (
      <div className="settings-card ui-panel ui-stack local-ai-card">
        성능 진단을 사용할 수 없습니다. <span className="ui-muted local-ai-muted">(데스크톱 앱 창에서만 동작합니다)</span>
      </div>
    );
  }
  const g = gradeOf(bench.grade);
  return (
    <div className="settings-card ui-panel ui-stack local-ai-card">
      <div className="local-ai-grade-row">
        <span className="local-ai-grade-badge" style={{ background: g.color }} aria-label={`등급 ${g.letter}`}>
          <span className="local-ai-grade-letter">{g.letter}</span>
          <span className="local-ai-grade-label">{bench.grade_label}</span>
        </span>
        <div>
          <div className="local-ai-strong">
            AI 적합도: {bench.grade_label} ({bench.grade}등급)
          </div>
          <div className="ui-muted local-ai-muted">{bench.grade_desc}</div>
          {bench.recomm_model && <div className="local-ai-recommended">추천 모델: {bench.recomm_model}</div>}
        </div>
      </div>
      <div className="local-ai-scores">
        {scoreRows(bench).map((row) => (
          <div className="local-ai-score" key={row.label}>
            <div className="local-ai-score-head">
              <span className="local-ai-strong">{row.label}</span>
              <span className="ui-muted local-ai-muted">{row.detail}</span>
              <span className="local-ai-score-value">{row.score}/100</span>
            </div>
            <div className="local-ai-bar" role="meter" aria-label={row.label} aria-valuenow={row.score} aria-valuemin={0} aria-valuemax={100}>
              <div style={{ width: `${Math.max(0, Math.min(100, row.score))}%`, background: scoreColor(row.score) }} />
            </div>
          </div>
        ))}
      </div>
      <div className="local-ai-legend">
        <div className="local-ai-strong">등급 기준</div>
        <ul>
          {kGrades.map((row) => (
            <li key={row.grade} className={row.grade === bench.grade ? 'current' : undefined}>
              <span style={{ color: row.color }}>{row.name}</span> {row.fits}
            </li>
          ))}
        </ul>
      </div>
      <button type="button" className="btn-secondary btn-small settings-small-button local-ai-measure" onClick={() => void measure()}>
        다시 측정
      </button>
    </div>
  );
}
