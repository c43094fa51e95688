// The fake servers' request bodies, read whole; a body past 1 MiB ends the connection.
export function readRequestBody(req, onBody) {
  let body = '';
  req.on('data', (c) => {
    body += c;
    if (body.length > 1 << 20) req.destroy();
  });
  req.on('end', () => onBody(body));
}
