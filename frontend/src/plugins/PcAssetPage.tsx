import { useCallback, useEffect, useMemo, useState } from 'react';
import { toast } from 'sonner';
import * as XLSX from 'xlsx';
import { errorText } from '../ui/errorText';
import { PcAssetForm } from './PcAssetForm';
import { TableScroll } from '../ui/TableScroll';
import { useOneShot } from '../ui/useOneShot';
import { apiRequest } from './pluginFetch';
import { usePluginList } from './usePluginList';
import {
  connectionError,
  deviceSearchUrl,
  emptyAsset,
  exportFileName,
  exportWorkbook,
  filterAssets,
  kPageRows,
  ownPcAsset,
  pager,
  sentAsset,
  printDocument,
  type AssetUser,
  type MachineFacts,
  type PcAsset,
} from './pcAssets';
import './plugins.css';
import { getAIBenchmark, renameComputer } from './calls';

const one = (n: unknown) => Number(n ?? 0).toFixed(1);

function DeviceLinks({ text }: { text: string }) {
  const names = text && text !== '없음' ? text.split(',').map((n) => n.trim()).filter((n) => n) : [];
  if (names.length === 0) return <>없음</>;
  return (
    <>
      {names.map((name, i) => (
        <span key={i}>
          {i > 0 && ', '}
          <a href={deviceSearchUrl(name)} target="_blank" rel="noopener noreferrer" title={`${name} 검색`}>
            {name}
          </a>
        </span>
      ))}
    </>
  );
}

export function PcAssetPage({ user }: { user: AssetUser }) {
  const { items: assets, reload } = usePluginList<PcAsset>('/api/plugins/pcinfo', 'PC assets', apiRequest);
  const [facts, setFacts] = useState<MachineFacts | null>(null);
  const [measuring, setMeasuring] = useState(true);
  const [search, setSearch] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [page, setPage] = useState(1);
  const [form, setForm] = useState<{ asset: PcAsset; editing: boolean } | null>(null);

  const measure = useCallback(async () => {
    setMeasuring(true);
    try {
      const measured: MachineFacts = await getAIBenchmark();
      setFacts(measured);
    } catch (err) {
      console.error('Failed to measure this PC:', err);
    } finally {
      setMeasuring(false);
    }
  }, []);
  useEffect(() => {
    void measure();
  }, [measure]);

  const filtered = useMemo(() => filterAssets(assets, { search, from, to }), [assets, search, from, to]);
  const paging = pager(filtered.length, page);
  const shownPage = Math.min(page, paging.pages);
  const rows = filtered.slice((shownPage - 1) * kPageRows, shownPage * kPageRows);
  const refilter = (apply: () => void) => {
    apply();
    setPage(1);
  };

  const rename = async () => {
    const typed = window.prompt('변경할 컴퓨터 이름을 입력하세요 (영문/숫자, 최대 15자):', facts?.hostname ?? '');
    if (typed === null) return;
    if (typed.trim() === '') {
      toast.error('올바른 이름을 입력해주세요.');
      return;
    }
    try {
      toast.success(await renameComputer(typed));
      void measure();
    } catch (err) {
      toast.error(errorText(err, '컴퓨터 이름 변경에 실패했습니다. (관리자 권한 필요)'));
    }
  };

  const remove = useOneShot(async (a: PcAsset) => {
    if (!window.confirm('정말로 이 PC 자산을 삭제하시겠습니까?')) return;
    try {
      const response = await apiRequest(`/api/plugins/pcinfo/${encodeURIComponent(a.id)}`, 'DELETE');
      if (!response.ok) {
        const reply = (await response.json().catch(() => null)) as { error?: string } | null;
        toast.error(`삭제에 실패했습니다: ${reply?.error ?? ''}`);
        return;
      }
      toast.success('자산이 삭제되었습니다.');
      void reload();
    } catch (err) {
      toast.error(connectionError(err));
    }
  });

  const print = () => {
    const win = window.open('', '_blank');
    if (!win) return;
    win.document.write(printDocument(filtered, from, to, new Date()));
    win.document.close();
  };

  const exportSheet = () => {
    if (filtered.length === 0) {
      toast.error('내보낼 데이터가 없습니다.');
      return;
    }
    XLSX.writeFile(exportWorkbook(filtered), exportFileName(new Date()));
  };

  const edit = (a: PcAsset) => setForm({ asset: sentAsset(a), editing: true });
  const noFacts = measuring || !facts;

  return (
    <div className="ui-stack plugin-page">
      <section className="pc-section">
        <div className="ui-page-head plugin-page-head">
          <h2 className="ui-heading">내 PC 상세 정보 (H/W 사양)</h2>
          <div className="ui-row facility-head-buttons">
            <button type="button" className="btn-secondary" disabled={noFacts} onClick={() => void rename()}>
              컴퓨터 이름 변경
            </button>
            <button type="button" className="btn-secondary" disabled={measuring} onClick={() => void measure()}>
              {measuring ? '갱신 중...' : '다시 측정'}
            </button>
            <button type="button" className="btn-primary" disabled={noFacts} onClick={() => facts && setForm({ asset: ownPcAsset(facts, user), editing: false })}>
              자산 등록하기
            </button>
          </div>
        </div>
        {measuring ? (
          <p className="empty-state plugin-empty">
            <span className="spinner dark" aria-hidden="true" /> 시스템을 분석하고 있습니다...
          </p>
        ) : (
          facts && (
            <>
              <div className="pc-tiles">
                <div className="ui-card pc-tile"><small>CPU</small><strong>{facts.cpu_name}</strong><span>{facts.cpu_cores}C / {facts.cpu_threads}T</span></div>
                <div className="ui-card pc-tile"><small>메모리</small><strong>{one(facts.ram_total_gb)} GB</strong><span>여유: {one(facts.ram_free_gb)} GB</span></div>
                <div className="ui-card pc-tile"><small>GPU</small><strong>{facts.gpu_name || '내장 그래픽'}</strong><span>{Number(facts.gpu_memory_mb) > 0 ? `${facts.gpu_memory_mb} MB` : 'VRAM 없음'}</span></div>
                <div className="ui-card pc-tile"><small>네트워크</small><strong>{facts.ip_address}</strong><span>{facts.mac_address}</span></div>
                <div className="ui-card pc-tile"><small>디스크</small><strong>{one(facts.disk_free_gb)} GB</strong><span>C: 여유 공간</span></div>
              </div>
              <div className="pc-devices">
                <div>
                  <h3>실제 프린터 목록</h3>
                  {facts.printers?.length ? facts.printers.map((p, i) => <span key={i} className="ui-badge is-muted plugin-chip">{p}</span>) : <span>연결된 실물 프린터 없음</span>}
                </div>
                <div>
                  <h3>연결된 모니터</h3>
                  {facts.monitors?.length ? facts.monitors.map((m, i) => <span key={i} className="ui-badge is-muted plugin-chip">{m}</span>) : <span>모니터 정보 없음</span>}
                </div>
              </div>
            </>
          )
        )}
      </section>
      <section className="pc-section">
        <div className="ui-page-head plugin-page-head">
          <h2 className="ui-heading">교내 PC 자산 관리 현황</h2>
          <div className="ui-row facility-head-buttons">
            <button type="button" className="btn-secondary" onClick={print}><i className="fi fi-rr-print" aria-hidden="true" /> 프린트</button>
            <button type="button" className="btn-secondary" onClick={exportSheet}><i className="fi fi-rr-file-excel" aria-hidden="true" /> 엑셀 다운로드</button>
            <button type="button" className="btn-secondary" onClick={() => setForm({ asset: emptyAsset(), editing: false })}>수동 등록</button>
            <button type="button" className="btn-secondary" onClick={() => void reload()}>새로고침</button>
          </div>
        </div>
        <div className="pc-filters">
          <input className="form-input" aria-label="검색" placeholder="검색어 입력..." value={search} onChange={(e) => refilter(() => setSearch(e.target.value))} />
          <label>등록일 <input className="form-input" type="date" aria-label="등록일 시작" value={from} onChange={(e) => refilter(() => setFrom(e.target.value))} /></label>
          ~ <input className="form-input" type="date" aria-label="등록일 끝" value={to} onChange={(e) => refilter(() => setTo(e.target.value))} />
          {(from || to) && (
            <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => refilter(() => { setFrom(''); setTo(''); })}>초기화</button>
          )}
        </div>
        <TableScroll label="교내 PC 자산 관리 현황">
          <table className="ui-table plugin-table">
            <thead>
              <tr>
                <th>학년/반/부서</th><th>사용자</th><th>담당 관리자</th><th>장치 정보 (프린터/모니터)</th><th>네트워크 / 사양</th><th>위치/라벨</th><th>관리</th>
              </tr>
            </thead>
            <tbody>
              {rows.length === 0 ? (
                <tr><td colSpan={7} className="ui-empty-cell">{search ? '검색 결과가 없습니다.' : '등록된 자산이 없습니다.'}</td></tr>
              ) : (
                rows.map((a) => (
                  <tr key={a.id}>
                    <td>{a.grade > 0 ? <span className="pc-accent">{a.grade}학년 {a.class_num}반</span> : a.department || '—'}</td>
                    <td>{a.user_name || '—'}</td>
                    <td>{a.coordinators || '—'}</td>
                    <td>
                      <div>🖨 <DeviceLinks text={a.printers} /></div>
                      <div>🖥 <DeviceLinks text={a.monitors} /></div>
                    </td>
                    <td>
                      <div>IP {a.ip_address}</div>
                      <div>MAC {a.mac_address}</div>
                      {a.cpu && <div>CPU {a.cpu}</div>}
                      {a.ram && <div>RAM {a.ram}</div>}
                    </td>
                    <td>{a.location || '—'}{a.label && <div><small>{a.label}</small></div>}</td>
                    <td>
                      <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => edit(a)}>편집</button>{' '}
                      <button type="button" className="btn-secondary btn-small plugin-small-btn" disabled={remove.running} onClick={() => void remove.run(a)}>삭제</button>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </TableScroll>
        {filtered.length > 0 && (
          <div className="ui-row inventory-pager">
            <span>총 {filtered.length}개 중 {paging.first}-{paging.last}</span>
            <button type="button" className="btn-secondary btn-small plugin-small-btn" disabled={shownPage === 1} onClick={() => setPage(shownPage - 1)}>이전</button>
            {paging.buttons.map((p, i) =>
              p === null ? <span key={`gap${i}`}>...</span> : (
                <button key={p} type="button" className="btn-secondary btn-small plugin-small-btn" aria-current={p === shownPage ? 'page' : undefined} onClick={() => setPage(p)}>{p}</button>
              ),
            )}
            <button type="button" className="btn-secondary btn-small plugin-small-btn" disabled={shownPage === paging.pages} onClick={() => setPage(shownPage + 1)}>다음</button>
          </div>
        )}
      </section>
      {form && <PcAssetForm initial={form.asset} editing={form.editing} onClose={() => setForm(null)} onSaved={() => void reload()} />}
    </div>
  );
}
