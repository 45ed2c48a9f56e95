// The page side of the browser's MIDI system: asks for MIDI access before
// the program starts and keeps it; WebMidiSystem reads the outputs, opens,
// sends and closes through this object, which the page hands to the program
// when it is made. Each message handed to send() is complete (the program
// frames the runs): Web MIDI takes no running status.
export const midi = {
  access: null,
  // Why there is no access: 'refused' (the user or the browser's settings
  // said no), 'unsupported' (no Web MIDI in this browser), 'nosystem' (the
  // machine has no MIDI system), or '' with access.
  failure: '',
  onchange: null,

  async request() {
    if (!navigator.requestMIDIAccess) {
      this.failure = 'unsupported';
      return;
    }
    try {
      this.access = await navigator.requestMIDIAccess({sysex: true});
    } catch (error) {
      const name = error && error.name;
      const message = String((error && error.message) || '');
      this.failure = (name === 'NotSupportedError' || /Platform dependent initialization failed/i.test(message))
        ? 'nosystem' : 'refused';
      return;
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
