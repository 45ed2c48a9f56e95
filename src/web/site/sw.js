// Keeps the site's files, so that the editor opens without the network once
// it has been loaded: each request goes to the network first (a new version
// is taken when there is one), and to the kept copy when that fails.
'use strict';

const CACHE = 'korvan-editor-v1';
const FILES = ['./', 'index.html', 'style.css', 'editor.js', 'webmidi.js', 'layout.js', 'korvan-editor.js',
  'korvan-editor.wasm', 'manifest.webmanifest', 'icons/korvan-editor-48.png',
  'icons/korvan-editor-128.png', 'icons/korvan-editor-256.png'];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request).then(response => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then(cache => cache.put(event.request, copy));
    }
    return response;
  }).catch(() => caches.match(event.request, {ignoreSearch: true})
    .then(kept => kept || Promise.reject(new Error('offline and not kept')))));
});
