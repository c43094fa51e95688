import { useEffect, useState } from 'react';
import { qrDataUrl, type QrLook } from './qrImage';

// The QR image of `text`, redrawn when the text changes; '' until drawn or when drawing fails
// (the failure is logged under `failureLabel`).
export function useQrDataUrl(text: string, look: QrLook, failureLabel = 'QR 코드 생성 실패:'): string {
  const [url, setUrl] = useState('');
  const { width, margin, dark, light } = look;
  useEffect(() => {
    let current = true;
    qrDataUrl(text, { width, margin, dark, light })
      .then((drawn) => current && setUrl(drawn))
      .catch((err) => {
        console.error(failureLabel, err);
        if (current) setUrl('');
      });
    return () => {
      current = false;
    };
  }, [text, width, margin, dark, light, failureLabel]);
  return url;
}
