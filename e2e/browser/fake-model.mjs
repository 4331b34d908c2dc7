// A stand-in for the writing assistant's model during the browser tests: an OpenAI-compatible
// chat endpoint on this machine that answers with the text it was given, so a journey can see the
// round trip. `POST /_mode` with "echo", "fail" or "slow" changes how it answers; `GET /_calls`
// says how many requests reached it. Usage: node fake-model.mjs PORT
import { createServer } from 'node:http';

const port = Number(process.argv[2]);
let mode = 'echo';
let calls = 0;

function reply(response, status, body) {
  response.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
}

createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => (body += chunk));
  request.on('end', () => {
    if (request.url === '/_mode' && request.method === 'POST') {
      mode = body.trim();
      return reply(response, 200, { mode });
    }
    if (request.url === '/_calls') return reply(response, 200, { calls });
    calls += 1;
    if (mode === 'fail') return reply(response, 500, { error: 'the model is down' });
    let material;
    try {
      material = JSON.parse(JSON.parse(body).messages[1].content);
    } catch {
      return reply(response, 400, { error: 'unreadable request' });
    }
    const text = `Suggested wording: ${material.current_text || material.notes || 'a fresh start'}`;
    setTimeout(() => reply(response, 200, { choices: [{ message: { role: 'assistant', content: text } }] }),
      mode === 'slow' ? 1500 : 0);
  });
}).listen(port, '127.0.0.1', () => console.log(`fake model listening on ${port}`));
