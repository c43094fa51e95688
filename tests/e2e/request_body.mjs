// The fake servers' request bodies, read whole; a body past 1 MiB ends the connection.
export function readRequestBody(req, onBody) {
  let body = '';
  req.on('data', (c) => {
    body += c;
    if (body.length > 1 << 20) req.destroy();
  });
  req.on('end', () => onBody(body));
}

// A JSON reply open to the page's origin, as the school and sync servers answer the window.
export function jsonSender(res) {
  return (status, value) => {
    res.writeHead(status, {
      'Content-Type': 'application/json; charset=utf-8',
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    });
    res.end(JSON.stringify(value));
  };
}
