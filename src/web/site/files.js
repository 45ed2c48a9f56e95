// Line files in the page: the program reads and writes them by name in its
// memory file system (`fs`); a picked file is laid in /open, a saved one
// is taken from /save and handed to the file the user picked, or to a
// download of that name.
import {dialog} from './dialogs.js';

// The pickers' file types for a default extension: line files are text,
// .syx files raw MIDI bytes.
function fileTypes(extension) {
  const ext = ['.' + extension.toLowerCase(), '.' + extension];
  if (extension.toLowerCase() === 'syx') return [{description: 'SysEx files (*.syx)', accept: {'application/octet-stream': ext}}];
  return [{description: 'Text files (*.txt)', accept: {'text/plain': ext}}];
}

export class Files {
  constructor() {
    this.fs = null;
    this.pendingSave = null;
  }

  clearFolder(folder) {
    const fs = this.fs;
    try { fs.mkdir(folder); } catch { /* there already */ }
    for (const name of fs.readdir(folder)) if (name !== '.' && name !== '..') fs.unlink(folder + '/' + name);
    fs.chdir(folder);
  }

  async openFile(title, extension) {
    let file = null;
    try {
      if (window.showOpenFilePicker) {
        const [handle] = await window.showOpenFilePicker({types: fileTypes(extension)});
        file = await handle.getFile();
      } else {
        file = await pickWithInput(extension);
      }
    } catch (error) {
      if (error && error.name === 'AbortError') return '';
      throw error;
    }
    if (!file) return '';
    this.clearFolder('/open');
    try {
      this.fs.writeFile('/open/' + file.name, new Uint8Array(await file.arrayBuffer()));
    } catch {
      // Not laid out: the program's read then fails as for a file gone.
    }
    return file.name;
  }

  async saveFile(title, name, extension) {
    this.clearFolder('/save');
    if (window.showSaveFilePicker) {
      try {
        const handle = await window.showSaveFilePicker({suggestedName: name || undefined,
          types: fileTypes(extension)});
        this.pendingSave = {handle};
        return handle.name;
      } catch (error) {
        if (error && error.name === 'AbortError') return '';
        throw error;
      }
    }
    const typed = await dialog('question', title, 'File name:', ['Save', 'Cancel'], name);
    if (!typed) return '';
    this.pendingSave = {download: true};
    return typed.replace(/[\\/]/g, '_');
  }

  // Hands what the program saved to the file the user picked, or to a
  // download of that name.
  async deliverSaves() {
    const pending = this.pendingSave;
    const fs = this.fs;
    if (!pending || !fs) return;
    let names = [];
    try { names = fs.readdir('/save').filter(n => n !== '.' && n !== '..' && !n.startsWith('.')); } catch { return; }
    const saved = names.filter(n => fs.isFile(fs.stat('/save/' + n).mode));
    if (!saved.length) return;
    this.pendingSave = null;
    for (const name of saved) {
      const bytes = fs.readFile('/save/' + name);
      fs.unlink('/save/' + name);
      // An export of one file per line writes numbered names beside the
      // one picked: those are downloads, the picked file gets its own name's.
      if (pending.handle && (saved.length === 1 || name === pending.handle.name)) {
        const writable = await pending.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
      } else {
        const url = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
      }
    }
  }
}

// Where the browser has no file pickers: a file input, clicked.
function pickWithInput(extension) {
  return new Promise(resolve => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = `.${extension.toLowerCase()},.${extension},text/plain`;
    input.id = 'open-file-input';
    input.hidden = true;
    input.addEventListener('change', () => { resolve(input.files[0] || null); input.remove(); });
    input.addEventListener('cancel', () => { resolve(null); input.remove(); });
    document.body.append(input);
    input.click();
  });
}
