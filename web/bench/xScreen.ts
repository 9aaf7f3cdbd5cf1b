// Reads the pixels of an X display's root window over the X11 protocol itself
// (connection set-up and GetImage), so a benchmark can see what the screen
// shows without driving the program: no WebDriver, no screenshot tool.
import { connect, type Socket } from "node:net";

export interface XScreen {
  width: number;
  height: number;
  /** The root window's pixels now, 4 bytes a pixel. */
  grab(): Promise<Buffer>;
  close(): void;
}

/** Connects to the local display ":N" (an Xvfb without access control). */
export async function openXScreen(display: string): Promise<XScreen> {
  const socket = connect(`/tmp/.X11-unix/X${display.replace(/^:/, "").split(".")[0]}`);
  await new Promise<void>((ok, fail) => socket.once("connect", ok).once("error", fail));
  const reader = byteReader(socket);

  // Little-endian, protocol 11.0, no authorisation.
  const setup = Buffer.alloc(12);
  setup.write("l", 0, "latin1");
  setup.writeUInt16LE(11, 2);
  socket.write(setup);
  const head = await reader.read(8);
  if (head[0] !== 1) throw new Error(`the X server refused the connection (status ${head[0]})`);
  const info = await reader.read(head.readUInt16LE(6) * 4);
  const vendorLength = info.readUInt16LE(16);
  const formats = info[21];
  const screen = 32 + pad4(vendorLength) + formats * 8;
  const root = info.readUInt32LE(screen);
  const width = info.readUInt16LE(screen + 20);
  const height = info.readUInt16LE(screen + 22);

  return {
    width,
    height,
    async grab() {
      const request = Buffer.alloc(20);
      request[0] = 73; // GetImage
      request[1] = 2; // ZPixmap
      request.writeUInt16LE(5, 2);
      request.writeUInt32LE(root, 4);
      request.writeUInt16LE(width, 12);
      request.writeUInt16LE(height, 14);
      request.writeUInt32LE(0xffffffff, 16);
      socket.write(request);
      const reply = await reader.read(32);
      if (reply[0] !== 1) throw new Error(`GetImage failed (X error ${reply[1]})`);
      return reader.read(reply.readUInt32LE(4) * 4);
    },
    close() {
      socket.destroy();
    },
  };
}

/** The count of pixels that differ between two grabs of the same screen. */
export function differingPixels(a: Buffer, b: Buffer): number {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) if (a.readUInt32LE(i) !== b.readUInt32LE(i)) count++;
  return count;
}

const pad4 = (n: number) => (n + 3) & ~3;

function byteReader(socket: Socket) {
  let chunks: Buffer[] = [];
  let buffered = 0;
  let waiting: { size: number; ok: (data: Buffer) => void } | null = null;
  const settle = () => {
    if (!waiting || buffered < waiting.size) return;
    const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks);
    const { size, ok } = waiting;
    waiting = null;
    chunks = all.length > size ? [all.subarray(size)] : [];
    buffered = all.length - size;
    ok(all.subarray(0, size));
  };
  socket.on("data", (chunk: Buffer) => {
    chunks.push(chunk);
    buffered += chunk.length;
    settle();
  });
  return {
    read(size: number): Promise<Buffer> {
      return new Promise((ok) => {
        waiting = { size, ok };
        settle();
      });
    },
  };
}
