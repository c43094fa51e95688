import { useCallback, useEffect, useState } from 'react';
import ForceGraph2D from 'react-force-graph-2d';
import { toast } from 'sonner';
import { getOntologyGraph } from './calls';

interface GraphNode {
  id: string;
  wiki_id?: string;
  x?: number;
  y?: number;
}

interface GraphLink {
  source: string | GraphNode;
  target: string | GraphNode;
  label?: string;
}

interface Graph {
  nodes: GraphNode[];
  links: GraphLink[];
}

export interface KnowledgeMapTabProps {
  onOpenWiki(wikiId: string): void;
}

function haloText(ctx: CanvasRenderingContext2D, text: string, x: number, y: number) {
  ctx.lineWidth = 3;
  ctx.strokeStyle = '#ffffff';
  ctx.strokeText(text, x, y);
  ctx.fillText(text, x, y);
}

function drawNode(node: GraphNode, ctx: CanvasRenderingContext2D, scale: number) {
  const x = node.x ?? 0;
  const y = node.y ?? 0;
  const isWiki = !!node.wiki_id;
  ctx.beginPath();
  ctx.arc(x, y, (isWiki ? 4.5 : 3) / scale, 0, 2 * Math.PI);
  ctx.fillStyle = isWiki ? '#000000' : '#ffffff';
  ctx.fill();
  if (!isWiki) {
    ctx.lineWidth = 1 / scale;
    ctx.strokeStyle = '#94a3b8';
    ctx.stroke();
  }
  ctx.font = `${isWiki ? 'bold ' : ''}${11 / scale}px sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  ctx.fillStyle = '#0f172a';
  ctx.save();
  ctx.lineWidth = 3 / scale;
  haloText(ctx, node.id, x, y + 6 / scale);
  ctx.restore();
}

function drawLinkLabel(link: GraphLink, ctx: CanvasRenderingContext2D, scale: number) {
  if (!link.label || typeof link.source !== 'object' || typeof link.target !== 'object') return;
  const x = ((link.source.x ?? 0) + (link.target.x ?? 0)) / 2;
  const y = ((link.source.y ?? 0) + (link.target.y ?? 0)) / 2;
  ctx.font = `${9 / scale}px sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = '#64748b';
  haloText(ctx, link.label, x, y);
}

export function KnowledgeMapTab({ onOpenWiki }: KnowledgeMapTabProps) {
  const [graph, setGraph] = useState<Graph>({ nodes: [], links: [] });

  const load = useCallback(async () => {
    try {
      const g: Graph | null = await getOntologyGraph();
      setGraph({ nodes: g?.nodes ?? [], links: g?.links ?? [] });
      return true;
    } catch (err) {
      console.error('Failed to load the ontology graph', err);
      return false;
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const clickNode = (node: GraphNode) => {
    if (node.wiki_id) onOpenWiki(node.wiki_id);
    else toast.info(`"${node.id}"에 대한 직접적인 위키 문서가 아직 없습니다. (다른 문서에서 간접 언급됨)`);
  };

  return (
    <section className="ui-stack knowledge-map">
      <div className="ui-page-head knowledge-head">
        <div>
          <h3 className="ui-heading">업무 규칙 지식 그래프 (Ontology Map)</h3>
          <p className="ui-muted knowledge-muted-inline">
            AI가 추출한 규정 및 단어 간의 연관 관계망입니다. 노드를 클릭하면 해당 위키 문서를 열 수 있습니다.
          </p>
        </div>
        <button
          type="button"
          className="btn-secondary btn-small knowledge-small-btn"
          onClick={() => void load().then((ok) => ok && toast.success('그래프 데이터를 최신화했습니다.'))}
        >
          <i className="fi fi-rr-refresh" aria-hidden="true" /> 새로고침
        </button>
      </div>
      <ul className="ui-row ui-plain-list knowledge-legend">
        <li>
          <span className="knowledge-dot knowledge-dot-wiki" aria-hidden="true" /> 위키 문서
        </li>
        <li>
          <span className="knowledge-dot" aria-hidden="true" /> 언급된 개념
        </li>
      </ul>
      {graph.nodes.length === 0 ? (
        <div className="ui-dashed knowledge-empty">
          <p>아직 추출된 지식 그래프가 없습니다.</p>
          <p>새로운 문서가 업데이트 될 때 로컬 AI가 백그라운드에서 문서의 핵심 단어 매핑을 자동 추출합니다.</p>
        </div>
      ) : (
        <div className="knowledge-graph">
          <ForceGraph2D
            graphData={graph}
            width={900}
            height={600}
            backgroundColor="#ffffff"
            linkColor={() => '#cbd5e1'}
            linkWidth={1.5}
            linkDirectionalArrowLength={0}
            d3AlphaDecay={0.0228}
            d3VelocityDecay={0.4}
            nodeCanvasObject={(node, ctx, scale) => drawNode(node as GraphNode, ctx, scale)}
            linkCanvasObjectMode={() => 'after'}
            linkCanvasObject={(link, ctx, scale) => drawLinkLabel(link as GraphLink, ctx, scale)}
            onNodeClick={(node) => clickNode(node as GraphNode)}
          />
        </div>
      )}
    </section>
  );
}
