// The service socket as PC software uses it: a free port for it (its port
// setting ends at 9999) and a connection that sends framed requests and
// waits for each answer.
import assert from 'node:assert/strict';
import { connect, createServer } from 'node:net';

// A free port for the service socket, whose port setting ends at 9999.
export async function freeServicePort() {
  for (let attempt = 0; attempt < 200; attempt++) {
    const port = 5000 + ((process.pid * 7 + attempt * 131) % 4999);
    const free = await new Promise((resolve) => {
      const server = createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
    });
    if (free) return port;
  }
  throw new Error('no free port for the service socket');
}

// The service protocol's frames: SOH, the address "01", STX, the data (bytes
// 0x01-0x15 and 0xFF sent as 0xFF and the byte | 0x80), ETX and the XOR of
// every byte after STX.
function frame(request) {
  const data = [];
  for (const b of Buffer.from(request, 'latin1')) {
    if ((b >= 0x01 && b <= 0x15) || b === 0xff) data.push(0xff, b | 0x80);
    else data.push(b);
  }
  let check = 0x03;
  for (const b of data) check ^= b;
  return Buffer.concat([Buffer.from([0x01, 0x30, 0x31, 0x02]), Buffer.from(data), Buffer.from([0x03, check])]);
}

// A connection to the service socket that asks and waits for each answer.
export async function serviceClient(port) {
  const socket = await new Promise((resolve, reject) => {
    const s = connect(port, '127.0.0.1', () => resolve(s));
    s.once('error', reject);
  });
  let received = Buffer.alloc(0);
  let waiting = null;
  // The data of the first complete frame, unescaped.
  const take = () => {
    const start = received.indexOf(0x02);
    const end = received.indexOf(0x03, start + 1);
    if (start < 0 || end < 0 || received.length < end + 2) return null;
    const bytes = [];
    for (let i = start + 1; i < end; i++) {
      if (received[i] !== 0xff) bytes.push(received[i]);
      else if (received[++i] === 0xff) bytes.push(0xff);
      else bytes.push(received[i] & 0x7f);
    }
    received = received.subarray(end + 2);
    return Buffer.from(bytes).toString('latin1');
  };
  socket.on('data', (chunk) => {
    received = Buffer.concat([received, chunk]);
    if (waiting) waiting();
  });
  return {
    async ask(request, timeoutMs = 20000) {
      socket.write(frame(request));
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const answer = take();
        if (answer !== null) return answer;
        assert.ok(Date.now() < deadline, `no answer to "${request}"`);
        await new Promise((resolve) => {
          waiting = resolve;
          setTimeout(resolve, 100);
        });
        waiting = null;
      }
    },
    close() { socket.destroy(); },
  };
}

// The setup image as PC software reads it: "SRF", then "SRN" portions of 750
// bytes until the last.
export async function readSetupImage(client) {
  let answer = await client.ask('SRF');
  let image = '';
  for (let n = 1; answer.length >= 2; n++) {
    image += answer.slice(2);
    if (answer[0] !== '1') break;
    answer = await client.ask(`SRN${n % 9 + 1};750`);
  }
  return image;
}

// Writes `image` as "SWF", "SWN" … "SWL" portions of 700 bytes; the answers'
// status characters, one a portion.
export async function writeSetupImage(client, image) {
  let answers = '';
  for (let sent = 0, seq = 0; sent < image.length; sent += 700, seq++) {
    const n = Math.min(700, image.length - sent);
    const name = seq === 0 ? 'SWF' : sent + n === image.length ? 'SWL' : 'SWN';
    answers += (await client.ask(`${name}${seq % 10};${n};${image.slice(sent, sent + n)}`))[0];
  }
  return answers;
}
