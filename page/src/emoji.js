// The emoji names and characters, loaded by the first document that may hold one.
export { default as defs } from 'markdown-it-emoji/lib/data/full.mjs';
