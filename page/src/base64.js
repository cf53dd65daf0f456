// Standard Base64 of bytes, through a binary string built in chunks (large files stay within
// the argument limits of String.fromCharCode).
export function base64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 32768) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  }
  return btoa(binary);
}
