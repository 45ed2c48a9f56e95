// The page side of the browser's MIDI system: asks for MIDI access before
// the program starts and keeps it; WebMidiSystem reads the outputs, opens,
// sends and closes through this object, which the page hands to the program
// when it is made. Each message handed to send() is complete (the program
// frames the runs): Web MIDI takes no running status.
export const midi = {
  access: null,
  // Why there is no access: 'refused' (the user or the browser's settings
  // said no), 'addon' (Firefox's site permission add-on was not accepted),
  // 'insecure' (a page over plain http, where no browser offers Web MIDI),
  // 'unsupported' (no Web MIDI in this browser), 'nosystem' (the machine
  // has no MIDI system), or '' with access.
  failure: '',
  // True while the browser has not answered (its permission prompt open).
  pending: false,
  onchange: null,

  async request() {
    if (!navigator.requestMIDIAccess) {
      this.failure = window.isSecureContext === false ? 'insecure' : 'unsupported';
      return;
    }
    this.pending = true;
    try {
      this.access = await navigator.requestMIDIAccess({sysex: true});
    } catch (error) {
      this.failure = refusal(error);
      return;
    } finally {
      this.pending = false;
    }
    this.access.onstatechange = () => { if (this.onchange) this.onchange(); };
  },

  outputs() {
    if (!this.access) return [];
    const list = [];
    this.access.outputs.forEach(port => { if (port.state !== 'disconnected') list.push(port); });
    return list;
  },

  find(id) {
    return this.access ? this.access.outputs.get(id) : undefined;
  },

  connected(id) {
    const port = this.find(id);
    return !!port && port.state !== 'disconnected';
  },

  open(id) {
    const port = this.find(id);
    if (port && port.open) port.open().catch(() => {});
  },

  close(id) {
    const port = this.find(id);
    if (port && port.close) port.close().catch(() => {});
  },

  // 0 when the browser took the message; 68 (no device) when the port has
  // gone, 1 (unspecified) for any other refusal.
  send(id, bytes) {
    const port = this.find(id);
    if (!port || port.state === 'disconnected') return 68;
    try {
      port.send(bytes);
      return 0;
    } catch (error) {
      return error && error.name === 'InvalidStateError' ? 68 : 1;
    }
  },
};

// Why requestMIDIAccess refused, from what the browser threw.
function refusal(error) {
  const name = error && error.name;
  const message = String((error && error.message) || '');
  if (name === 'NotSupportedError' || /Platform dependent initialization failed/i.test(message)) return 'nosystem';
  if (name === 'SecurityError' && /add-on/i.test(message)) return 'addon';
  return 'refused';
}
