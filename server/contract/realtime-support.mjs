// Shared by the change-feed tests: channels of the real client that record what they receive,
// and raw sockets for what the library would never send.
import WebSocket from 'ws';
import { baseUrl, publishableKey } from './helpers.mjs';

export const socketUrl = (vsn = '2.0.0') =>
  `${baseUrl.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${publishableKey}&vsn=${vsn}`;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves once `predicate` holds, polling; fails after `ms`.
export async function eventually(predicate, what, ms = 10000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (predicate()) return;
    await sleep(20);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Subscribes a channel to postgres_changes and records every payload and status.
export async function subscribe(client, name, binding) {
  // The library hands its realtime side the client's token a tick after the client is made. A
  // channel joined before then joins signed out, and row-level security rightly hides the user's
  // rows from it; so the token is settled first.
  await client.realtime.setAuth();
  const received = [];
  const statuses = [];
  const channel = client
    .channel(name)
    .on('postgres_changes', binding, (payload) => received.push(payload));
  let subscribed = false;
  await new Promise((resolve, reject) => {
    channel.subscribe((status, error) => {
      statuses.push(status);
      if (status === 'SUBSCRIBED') {
        subscribed = true;
        resolve();
      }
      // A refused first join would otherwise keep rejoining in the background. Once joined, an
      // error means the socket dropped: the library reconnects and rejoins by itself, so the
      // channel must stay.
      if (!subscribed && (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT')) {
        client.removeChannel(channel);
        reject(error ?? new Error(status));
      }
    });
  });
  return { channel, received, statuses };
}

// A raw protocol-2.0.0 socket that collects decoded frames.
export async function rawSocket(vsn = '2.0.0') {
  const socket = new WebSocket(socketUrl(vsn));
  const frames = [];
  socket.on('message', (data, binary) => {
    if (!binary) frames.push(JSON.parse(data.toString()));
  });
  const closed = new Promise((resolve) => socket.on('close', (code) => resolve(code)));
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  return { socket, frames, closed };
}

export function replyTo(frames, ref) {
  return frames.find((frame) => frame[1] === ref && frame[3] === 'phx_reply');
}
