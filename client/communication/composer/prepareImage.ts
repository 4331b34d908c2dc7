export interface PreparedImage {
  uri: string;
  width: number;
  height: number;
}

/** The size a picked image is scaled to: the longer side at most 2048, in proportion. */
export function preparedSize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= 2048) return { width, height };
  return width >= height
    ? { width: 2048, height: Math.round((height * 2048) / width) }
    : { width: Math.round((width * 2048) / height), height: 2048 };
}

/**
 * The picked image redrawn on a canvas: upright (the browser applies the file's orientation),
 * at most 2048 pixels on its longer side, transparency on white, encoded as JPEG 0.82. A canvas
 * writes no metadata, so location and camera details are gone. Rejects when the file is not an
 * image the browser can read.
 */
export async function prepareImage(uri: string, width?: number, height?: number): Promise<PreparedImage> {
  const response = await fetch(uri);
  const bitmap = await createImageBitmap(await response.blob(), { imageOrientation: 'from-image' });
  try {
    const size = preparedSize(bitmap.width || width || 1, bitmap.height || height || 1);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('This photo could not be prepared.');
    context.fillStyle = '#FFFFFF';
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.82));
    if (!blob) throw new Error('This photo could not be prepared.');
    return { uri: URL.createObjectURL(blob), ...size };
  } finally {
    bitmap.close();
  }
}
