'use strict';
// A stand-in for the OAuth 2.0 token service that trades a service account's
// signed assertion (RFC 7523) for an access token, on 127.0.0.1. It checks the
// assertion as the real service does: an RS256 signature made with the key
// whose public half is --public-key, and the claims: iss (--issuer), aud
// (this endpoint's own address), scope (--scope), iat and exp (at most an
// hour apart, not expired). A good assertion gets --token; with --refuse yes
// every request is refused. Each request is reported on stdout as
// "REQUEST ok" or "REQUEST refused: <why>". Prints "READY <port>".
//
//   node.sh token_endpoint.js --port 0 --public-key FILE --issuer EMAIL
//                             --scope SCOPE --token TOKEN [--refuse yes]
const http = require('http');
const crypto = require('crypto');
const fs = require('fs');
const { options, HOST, stopOnSignal } = require('./common');

const opts = options({ port: '0', 'public-key': '', issuer: '', scope: '', token: '', refuse: '' });
const publicKey = crypto.createPublicKey(fs.readFileSync(opts['public-key']));

function b64json(part) {
  return JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
}

// The reason an assertion is not good, or null.
function fault(assertion, audience) {
  const parts = (assertion || '').split('.');
  if (parts.length !== 3) return 'not a JWT';
  let header, claims;
  try { header = b64json(parts[0]); claims = b64json(parts[1]); } catch (e) { return 'unreadable JWT'; }
  if (header.alg !== 'RS256' || header.typ !== 'JWT') return `header ${JSON.stringify(header)}`;
  const signed = Buffer.from(`${parts[0]}.${parts[1]}`);
  if (!crypto.verify('RSA-SHA256', signed, publicKey, Buffer.from(parts[2], 'base64url'))) return 'bad signature';
  if (claims.iss !== opts.issuer) return `iss ${claims.iss}`;
  if (claims.aud !== audience) return `aud ${claims.aud}`;
  if (claims.scope !== opts.scope) return `scope ${claims.scope}`;
  const now = Math.floor(Date.now() / 1000);
  if (!Number.isInteger(claims.iat) || !Number.isInteger(claims.exp)) return 'iat/exp not whole numbers';
  if (claims.iat > now + 60) return 'iat in the future';
  if (claims.exp <= now) return 'expired';
  if (claims.exp - claims.iat > 3600) return 'lives longer than an hour';
  return null;
}

const server = http.createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    const audience = `http://${HOST}:${server.address().port}${req.url}`;
    const form = new URLSearchParams(body);
    let why = null;
    if (req.method !== 'POST') why = `method ${req.method}`;
    else if (!(req.headers['content-type'] || '').startsWith('application/x-www-form-urlencoded')) why = 'content type';
    else if (form.get('grant_type') !== 'urn:ietf:params:oauth:grant-type:jwt-bearer') why = 'grant_type';
    else why = fault(form.get('assertion'), audience);
    if (!why && opts.refuse === 'yes') why = 'refused by request of the test';
    console.log(why ? `REQUEST refused: ${why}` : 'REQUEST ok');
    res.setHeader('Content-Type', 'application/json');
    if (why) {
      res.statusCode = 400;
      res.end(JSON.stringify({ error: 'invalid_grant', error_description: `Invalid JWT: ${why}` }));
    } else {
      res.end(JSON.stringify({ access_token: opts.token, token_type: 'Bearer', expires_in: 3599 }));
    }
  });
});
server.listen(Number(opts.port), HOST, () => console.log(`READY ${server.address().port}`));
stopOnSignal(() => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); }));
