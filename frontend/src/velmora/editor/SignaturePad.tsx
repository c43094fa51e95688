import { useRef, type MouseEvent } from 'react';
import { toast } from 'sonner';
import { Dialog } from '../../ui/Dialog';

export interface SignaturePadProps {
  onSave(dataUrl: string): void;
  onCancel(): void;
}

const kPadWidth = 400;
const kPadHeight = 200;

// The pad a recipient signs a signature field on; the drawing is stored as a PNG data URL.
export function SignaturePad({ onSave, onCancel }: SignaturePadProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const last = useRef<{ x: number; y: number } | null>(null);
  // An untouched pad would store a fully transparent image as a signature.
  const drawn = useRef(false);

  const at = (e: MouseEvent<HTMLCanvasElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  };
  const startDrawing = (e: MouseEvent<HTMLCanvasElement>) => {
    last.current = at(e);
  };
  const draw = (e: MouseEvent<HTMLCanvasElement>) => {
    const from = last.current;
    const context = canvas.current?.getContext('2d');
    if (!from || !context) return;
    const to = at(e);
    context.lineWidth = 2;
    context.lineCap = 'round';
    context.lineJoin = 'round';
    context.strokeStyle = '#000000';
    context.beginPath();
    context.moveTo(from.x, from.y);
    context.lineTo(to.x, to.y);
    context.stroke();
    drawn.current = true;
    last.current = to;
  };
  const stopDrawing = () => {
    last.current = null;
  };
  const clear = () => {
    canvas.current?.getContext('2d')?.clearRect(0, 0, kPadWidth, kPadHeight);
    drawn.current = false;
  };
  const saveSignature = () => {
    if (!drawn.current) {
      toast.error('내용을 그려주세요.');
      return;
    }
    const node = canvas.current;
    if (node) onSave(node.toDataURL('image/png'));
  };

  return (
    <Dialog title="서명하기" onClose={onCancel} className="vm-dialog vm-pad" closeMark={null}>
      <canvas
        ref={canvas}
        className="vm-pad-canvas"
        width={kPadWidth}
        height={kPadHeight}
        aria-label="서명 입력판"
        onMouseDown={startDrawing}
        onMouseMove={draw}
        onMouseUp={stopDrawing}
        onMouseLeave={stopDrawing}
      />
      <div className="ui-dialog-actions">
        <button type="button" className="btn-secondary btn-small vm-button" onClick={onCancel}>
          취소
        </button>
        <button type="button" className="btn-secondary btn-small vm-button" onClick={clear}>
          지우기
        </button>
        <button type="button" className="btn-primary btn-small vm-button" onClick={saveSignature}>
          서명 완료
        </button>
      </div>
    </Dialog>
  );
}
