// Runs a WASI (preview 1) command in the page: its standard output and
// error go to a callback, and its standard input comes from an async
// source. The game reads its input synchronously; the module has been made
// able to pause inside fd_read by binaryen's Asyncify, so that a read
// unwinds the game's stack, waits for the page's next line, and rewinds.
//
// The module needs only these imports: fd_read, fd_write, fd_fdstat_get,
// fd_seek, fd_close, environ_sizes_get, environ_get and proc_exit.

const ESUCCESS = 0;
const EBADF = 8;
const ESPIPE = 70;
const CHARACTER_DEVICE = 2;

// Where Asyncify keeps the unwound stack: one page of its own at the end of
// memory, taken before the game starts, so that its allocator never hands
// it out.
const PAGE = 65536;

class Exit extends Error {
  constructor(status) {
    super(`exit ${status}`);
    this.status = status;
  }
}

/**
 * Runs `module` to its end.
 * @param {WebAssembly.Module} module
 * @param {{ read: () => Promise<Uint8Array>, write: (fd: number, bytes: Uint8Array) => void }} io
 *   read gives the next bytes of standard input, an empty array at its end.
 * @returns {Promise<number>} the exit status
 */
export async function run(module, io) {
  let instance;
  let state = 'normal'; // or 'unwinding' while a read waits, 'rewinding' when it is answered
  let pending = null; // the read that the game waits for
  let input = new Uint8Array(0); // what arrived and is not yet read

  const memory = () => new DataView(instance.exports.memory.buffer);
  const bytes = (address, length) =>
    new Uint8Array(instance.exports.memory.buffer, address, length);
  // An iovec array: `count` entries of 8 bytes, each a buffer's address and
  // its length, both 32-bit little-endian; as [address, length] pairs.
  const iovecs = (address, count) => {
    const view = memory();
    const list = [];
    for (let i = 0; i < count; i++) {
      list.push([view.getUint32(address + 8 * i, true), view.getUint32(address + 8 * i + 4, true)]);
    }
    return list;
  };

  const wasi = {
    fd_read(fd, iovs, count, nread) {
      if (fd !== 0) return EBADF;
      if (state === 'rewinding') {
        instance.exports.asyncify_stop_rewind();
        state = 'normal';
      } else if (input.length === 0 && pending === null) {
        // Nothing to give yet: unwind, wait for the page, then come back.
        pending = io.read();
        instance.exports.asyncify_start_unwind(stackData);
        state = 'unwinding';
        return ESUCCESS;
      }
      let copied = 0;
      for (const [base, length] of iovecs(iovs, count)) {
        const part = input.subarray(0, Math.min(length, input.length));
        bytes(base, part.length).set(part);
        input = input.subarray(part.length);
        copied += part.length;
        if (part.length < length) break;
      }
      memory().setUint32(nread, copied, true);
      return ESUCCESS;
    },
    fd_write(fd, iovs, count, nwritten) {
      if (fd !== 1 && fd !== 2) return EBADF;
      let written = 0;
      for (const [base, length] of iovecs(iovs, count)) {
        io.write(fd, bytes(base, length).slice());
        written += length;
      }
      memory().setUint32(nwritten, written, true);
      return ESUCCESS;
    },
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return EBADF;
      // The fdstat: its file type (byte 0), its flags (16 bits at 2), and the
      // rights it has and that descriptors made from it inherit (64 bits
      // each, at 8 and 16): a character device that may do what the game asks.
      const view = memory();
      view.setUint8(stat, CHARACTER_DEVICE);
      view.setUint16(stat + 2, 0, true);
      view.setBigUint64(stat + 8, 0xffffffffn, true);
      view.setBigUint64(stat + 16, 0n, true);
      return ESUCCESS;
    },
    fd_seek: (fd) => (fd > 2 ? EBADF : ESPIPE),
    fd_close: (fd) => (fd > 2 ? EBADF : ESUCCESS),
    environ_sizes_get(count, size) {
      memory().setUint32(count, 0, true);
      memory().setUint32(size, 0, true);
      return ESUCCESS;
    },
    environ_get: () => ESUCCESS,
    proc_exit(status) {
      throw new Exit(status);
    },
  };

  instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi });
  // { where the saved stack goes on, where it must end }: an unwind moves
  // the first on as it saves frames, the rewind moves it back.
  const stackData = instance.exports.memory.grow(1) * PAGE;
  memory().setUint32(stackData, stackData + 8, true);
  memory().setUint32(stackData + 4, stackData + PAGE, true);

  for (;;) {
    try {
      instance.exports._start();
    } catch (error) {
      if (error instanceof Exit) return error.status;
      throw error;
    }
    if (state !== 'unwinding') return 0;
    // _start has returned early: the game waits for input.
    instance.exports.asyncify_stop_unwind();
    input = await pending;
    pending = null;
    instance.exports.asyncify_start_rewind(stackData);
    state = 'rewinding';
  }
}
